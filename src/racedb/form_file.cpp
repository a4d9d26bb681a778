/*
 * Turns a form file into a linked list of screen elements and writes such a list back. Reading
 * loads the whole file into memory, then a cursor steps through it entry by entry until the form
 * feed; usable entries are numbered and appended to the list, while template entries are folded
 * into the field they lie on. The first entry decides how positions are read and, in the
 * row/column format, supplies the screen width on which later positions rest. The caller owns the
 * returned list.
 */
#include "racedb/form_file.h"

#include "core/message_boxes.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kMaxTextLine = 254;
constexpr char kFormFeed = '\f';

// The longest record (its fields and CR LF) a form may describe: far beyond any form a timer
// designs (fields are at most 79 wide), small enough that a damaged length cannot make
// opening the race take minutes and gigabytes.
constexpr long long kMaxRecordLength = 60000;

// A cursor over the bytes of the form file, read as text lines (CR dropped).
class FormReader {
public:
    explicit FormReader(std::string bytes) : data_(std::move(bytes)) {}

    // Skips white space other than the form feed; false at a form feed or the end.
    bool atNextEntry() {
        // std::isspace counts the form feed as white space, so it is tested separately; otherwise
        // the end mark would be skipped. readNumber does skip it, which is why this has to run
        // before the first number of an entry.
        while (pos_ < data_.size() && data_[pos_] != kFormFeed && std::isspace(static_cast<unsigned char>(data_[pos_])))
            ++pos_;
        return pos_ < data_.size() && data_[pos_] != kFormFeed;
    }

    bool readHex(int& value) { return readNumber(value, 16); }
    bool readDecimal(int& value) { return readNumber(value, 10); }

    // Consumes the rest of the current line and its line end.
    void skipLineEnd() {
        while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
        if (pos_ < data_.size()) ++pos_;
    }

    // The next line without its line end (CR dropped), cut to the given length.
    std::string readTextLine(size_t maxLength) {
        std::string line;
        while (pos_ < data_.size() && data_[pos_] != '\n') {
            char c = data_[pos_++];
            if (c != '\r' && line.size() < maxLength) line += c;
        }
        if (pos_ < data_.size()) ++pos_;
        return line;
    }

    // Skips the next line when it is empty.
    void skipBlankLine() {
        size_t p = pos_;
        if (p < data_.size() && data_[p] == '\r') ++p;
        if (p < data_.size() && data_[p] == '\n') pos_ = p + 1;
    }

private:
    // As scanf reads %d or %x: white space (the form feed included) skipped, an optional sign.
    bool readNumber(int& value, int base) {
        while (pos_ < data_.size() && std::isspace(static_cast<unsigned char>(data_[pos_]))) ++pos_;
        size_t start = pos_;
        bool negative = false;
        if (pos_ < data_.size() && (data_[pos_] == '-' || data_[pos_] == '+')) negative = data_[pos_++] == '-';
        if (base == 16 && pos_ + 1 < data_.size() && data_[pos_] == '0' &&
            (data_[pos_ + 1] == 'x' || data_[pos_ + 1] == 'X') && pos_ + 2 < data_.size() &&
            std::isxdigit(static_cast<unsigned char>(data_[pos_ + 2])))
            pos_ += 2;
        long long result = 0;
        size_t digits = 0;
        while (pos_ < data_.size()) {
            int c = static_cast<unsigned char>(data_[pos_]);
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            // Once the result reaches 2^40, further digits are consumed but no longer added, so a
            // long run of digits cannot overflow the 64-bit result and the next read still starts
            // after the number.
            if (result < (1LL << 40)) result = result * base + d;
            ++digits;
            ++pos_;
        }
        if (digits == 0) {
            pos_ = start;
            return false;
        }
        if (negative) result = -result;
        value = static_cast<int>(result);
        return true;
    }

    std::string data_;
    size_t pos_ = 0;
};

// Merges a template entry into the data field under it; the entry itself is not kept.
void mergeTemplate(FieldDef* form, const FieldDef& entry) {
    // Only fields already in the list are searched, so a template entry must come after its field
    // in the file. A field at column 10 with length 5 takes columns 10 to 14: a slash at column 12
    // lands at index 2 of five blanks. An entry that lies on no field is dropped.
    for (FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f) || f->row != entry.row) continue;
        if (entry.col < f->col || entry.col >= static_cast<long long>(f->col) + f->length) continue;
        if (f->templateText.empty()) f->templateText.assign(static_cast<size_t>(f->length), ' ');
        size_t at = static_cast<size_t>(entry.col - f->col);
        for (size_t i = 0; entry.text[i] && at + i < f->templateText.size(); ++i)
            f->templateText[at + i] = entry.text[i];
        return;
    }
}

// Compares each named data field with those after it, ignoring case, and stops at the first match,
// so three fields of one name give two warnings.
void warnDuplicateNames(FieldDef* form) {
    for (FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f) || !f->name) continue;
        for (FieldDef* g = f->next; g; g = g->next) {
            if (isDataField(g) && g->name && strcasecmp(f->name, g->name) == 0) {
                warningBox("Warning: Two fields have same name:\n %s", f->name);
                break;
            }
        }
    }
}

}  // namespace

FieldDef* readFormFile(const std::string& path) {
    FILE* file = platform::openFile(path, "rb");
    if (!file) return nullptr;
    std::string bytes;
    char buffer[8192];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);

    FormReader reader(std::move(bytes));
    FieldDef* head = nullptr;
    FieldDef* tail = nullptr;
    int rows = kDefaultScreenRows, columns = kDefaultScreenColumns;
    bool rowColumnFormat = false;
    int lastNumber = 0;
    // A record holds every data field and CR LF.
    long long record = 2;
    const char* problem = nullptr;

    while (reader.atNextEntry()) {
        auto entry = std::make_unique<FieldDef>();
        entry->row = 1;
        entry->col = 1;
        int kind = 0;
        // A number that cannot be read ends the loop without a message; the entries linked so far
        // are kept and returned.
        if (!reader.readHex(kind)) break;
        bool first = head == nullptr;
        if (first && kind == 0x81) rowColumnFormat = true;
        entry->kind = static_cast<uint8_t>(first && kind == 0x81 ? 0x80 : kind);

        int attribute = 0;
        if (rowColumnFormat) {
            if (!reader.readDecimal(entry->row) || !reader.readDecimal(entry->col) || !reader.readHex(attribute)) break;
            if (first) {
                rows = entry->row;
                columns = entry->col > 0 ? entry->col : kDefaultScreenColumns;
            }
            entry->position = static_cast<int>(static_cast<long long>(columns) * entry->row + entry->col + 1);
        } else {
            int position = 0;
            if (!reader.readDecimal(position) || !reader.readHex(attribute)) break;
            entry->position = position;
            if (first) {
                entry->row = rows;
                entry->col = columns;
            } else if (position != 0) {
                // The inverse of row x columns + col + 1: with 80 columns, position 166 gives row
                // 165 / 80 = 2 and column 165 % 80 = 5. A position of 0 leaves row and column at
                // 1.
                entry->row = static_cast<int>((static_cast<long long>(position) - 1) / columns);
                entry->col = static_cast<int>((static_cast<long long>(position) - 1) % columns);
            }
        }
        entry->attribute = static_cast<uint8_t>(attribute);
        entry->textColour = 6;
        entry->backColour = 1;
        if (!reader.readDecimal(entry->length)) break;
        entry->searchLength = entry->length;
        reader.skipLineEnd();

        std::string text = reader.readTextLine(kMaxTextLine);
        bool hasText = !text.empty();
        if (hasText) {
            reader.skipBlankLine();
            if (static_cast<int>(text.size()) > entry->length) entry->length = static_cast<int>(text.size());
            entry->setText(std::move(text));
        }

        // Leaves before the counter is raised, so a merged template entry takes no entry number.
        // An entry dropped by the length test below does use one up.
        if ((entry->kind & kKindTemplate) && hasText) {
            mergeTemplate(head, *entry);
            continue;
        }
        entry->entryNumber = ++lastNumber;
        if ((entry->length == 0 && !(entry->kind & kKindHeader)) || (entry->kind == kKindLabel && !hasText)) continue;
        // A text raises the length, never the length its keys take.
        if ((entry->length < 0 || (isDataField(entry.get()) && entry->searchLength < 0)) &&
            (!first || isDataField(entry.get()))) {
            problem = "an entry has a negative length";
            break;
        }
        // The sum is checked field by field; a total of exactly 60000, with the 2 for CR LF, still
        // passes.
        if (isDataField(entry.get()) && (record += entry->length) > kMaxRecordLength) {
            problem = "its fields are longer than a record can be (60000 characters)";
            break;
        }
        // The name only points at the text of the element before it, so it is valid no longer than
        // that element keeps its text.
        if (tail && !isDataField(tail) && tail->text) entry->name = tail->text;

        linkAtEnd(head, tail, entry.release());
    }

    if (problem) {
        warningBox("The form file %s cannot be used: %s.", path.c_str(), problem);
        freeFieldDefs(head);
        return nullptr;
    }
    warnDuplicateNames(head);
    return head;
}

bool writeFormFile(const std::string& path, const FieldDef* form) {
    std::string out;
    char line[600];
    auto put = [&](const char* format, auto... args) {
        int n = std::snprintf(line, sizeof line, format, args...);
        // snprintf returns the length the full text would have had, so it is capped at what the
        // buffer really holds.
        if (n > 0) out.append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
        out += "\r\n";
    };
    if (form) {
        // The header is written as 81 whatever its kind in memory, because that value makes
        // readFormFile expect row and column instead of a single position.
        put("81");
        put("%d %d", form->row, form->col);
        put("%x", form->attribute);
        put("0");
        put("");
        for (const FieldDef* e = form->next; e; e = e->next) {
            put("%x", e->kind);
            put("%d %d", e->row, e->col);
            put("%x", e->attribute);
            put("%d", e->length);
            if (!isDataField(e)) {
                out += e->text ? e->text : "";
                out += "\r\n";
                continue;
            }
            // A data field gets an empty text line: its name is not stored here but comes back
            // from the label before it, and its template follows as separate entries.
            put("");
            for (size_t i = 0; i < e->templateText.size(); ++i) {
                char c = e->templateText[i];
                // Blanks are left out, since mergeTemplate starts from a text of blanks. The
                // character at index 2 of a field at column 10 goes out at column 12.
                if (c == ' ') continue;
                put("41");
                put("%d %d", e->row, e->col + static_cast<int>(i));
                put("70");
                put("1");
                out += c;
                out += "\r\n";
            }
        }
    }
    out += kFormFeed;
    return platform::writeFileAtomically(platform::resolveExistingPath(path), out);
}

// The closing output modes that come before the printed list: label sheets (by row or by
// column, with Code 39 bar codes), the duplicate records of REMOVE DUPLICATES, and TALLY.

#include "core/proper_case.h"
#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Strips blanks, and only blanks, at both ends, so tabs and newlines inside a value survive. Text
// of nothing but blanks comes back empty.
std::string squeezed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// One label of a row: its text and the read position in it.
struct LabelSlot {
    // A slot with no record keeps its empty text; line() then returns an empty string for each
    // line and the place on the sheet prints as blanks.
    std::string text;
    size_t at = 0;
    // The current line, without its newline.
    std::string line() const {
        size_t end = text.find('\n', at);
        return text.substr(at, (end == std::string::npos ? text.size() : end) - at);
    }
    // Without a further newline the position stops at the end of the text, so more calls change
    // nothing. A label shorter than the row's height can therefore be read on without a check.
    void pastLine() {
        size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    bool empty() const { return at >= text.size(); }
};

}  // namespace

// Builds the label as one string whose newlines, taken from the trailing texts, divide it into
// lines. The record has to be read before the loop, since the columns' values are those of the
// current record.
std::string ListingRun::labelText(int record) {
    std::string label;
    db.ReadRec(record);
    for (size_t k = 0; k < def.fields.size(); ++k) {
        ListingField& c = *def.fields[k];
        // The first column gives only its trailing text, never a value.
        if (k > 0 && c.value) {
            std::string value = c.value;
            // Squeezing comes before the cut below, so leading blanks do not use up the column's
            // width.
            if (!def.labelsNoSqueeze || c.squeeze) value = squeezed(value);
            if (c.textCase == 1) {
                for (char& ch : value) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            } else if (c.textCase == 2) {
                for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            } else if (c.textCase == 3) {
                proper_case(value);
            }
            // Only a column narrower than its field cuts. With width 20 and columnWidth 12, a
            // value of 15 characters keeps its first 12; a negative columnWidth counts as 0.
            if (c.columnWidth < c.width && value.size() > static_cast<size_t>(std::max(c.columnWidth, 0)))
                value.resize(static_cast<size_t>(std::max(c.columnWidth, 0)));
            label += value;
        }
        label += c.trailingText;
    }
    return label;
}

void ListingRun::writeLabels() {
    // At least one column, because the next line divides by it.
    const int columns = std::max(def.columns, 1);
    const int width = def.lineLength / columns;
    int height = 1;
    int barCodeLine = -1;
    int newlines = 0;
    for (auto& f : def.fields) {
        if (f->barCode && f->value) barCodeLine = newlines;
        int n = static_cast<int>(std::count(f->trailingText.begin(), f->trailingText.end(), '\n'));
        newlines += n;
        height += n;
    }
    int labelsOnPage = 0, linesOnPage = 0;
    const int count = static_cast<int>(records.size());

    // Writes one row of labels side by side. The positions are indexes into records, and one
    // outside the list leaves its slot empty, which fills up the last row.
    auto writeRow = [&](const std::vector<int>& positions) {
        std::vector<LabelSlot> slots(static_cast<size_t>(columns));
        for (int k = 0; k < columns; ++k) {
            int p = positions[static_cast<size_t>(k)];
            if (p >= 0 && p < count) slots[static_cast<size_t>(k)].text = labelText(records[static_cast<size_t>(p)]);
        }
        for (int line = 0; line < height; ++line) {
            put_blanks(def.leftMargin, output);
            if (line == barCodeLine) {
                std::fputs("\n", output);
                for (int k = 0; k < columns; ++k) {
                    // The escape sequence moves the printer to column k * width, so bar codes need
                    // no padding between them, whatever width they print at.
                    std::fprintf(output, "\x1b&a%dC", k * width);
                    std::string text = slots[static_cast<size_t>(k)].line();
                    while (!text.empty() && text.back() == ' ') text.pop_back();
                    // Code 39 needs an asterisk as start and stop character. An empty value prints
                    // nothing rather than a bar code of the two asterisks alone.
                    if (!text.empty()) std::fprintf(output, "\x0e*%s*\x0f", text.c_str());
                }
                std::fputs("\n", output);
                for (LabelSlot& slot : slots) {
                    if (!slot.empty()) slot.pastLine();
                }
                continue;
            }
            for (int k = 0; k < columns; ++k) {
                LabelSlot& slot = slots[static_cast<size_t>(k)];
                std::string text = slot.line();
                // Text wider than the column is cut here, so it cannot run into the next label.
                std::fwrite(text.data(), 1, std::min(text.size(), static_cast<size_t>(std::max(width, 0))), output);
                slot.pastLine();
                if (k + 1 < columns) put_blanks(width - static_cast<int>(text.size()), output);
            }
            std::fputs("\n", output);
            ++linesOnPage;
            ++runner.printPosition;
        }
        // Empty slots count as labels too, so a page is measured in whole rows.
        labelsOnPage += columns;
        if (labelsOnPage >= def.recordsPerPage || linesOnPage >= def.pageLength) {
            // A page filled to its full length gets no form feed, which would otherwise add a
            // blank page.
            if (linesOnPage < def.pageLength) {
                std::fputs("\f\n", output);
                ++runner.printPosition;
            }
            labelsOnPage = linesOnPage = 0;
        }
    };

    std::vector<int> positions(static_cast<size_t>(columns));
    if (!def.labelsByColumn) {
        for (int i = 0; i < count; i += columns) {
            // By row, three columns take positions 0, 1, 2, then 3, 4, 5.
            for (int k = 0; k < columns; ++k) positions[static_cast<size_t>(k)] = i + k;
            writeRow(positions);
        }
    } else {
        // By column, 30 records a page in 3 columns make 10 rows. The first row then takes
        // positions 0, 10 and 20, the second 1, 11 and 21.
        const int rowsPerPage = std::max(def.recordsPerPage / columns, 1);
        for (int first = 0; first<count; first += def.recordsPerPage> 0 ? def.recordsPerPage : count) {
            for (int j = 0; j < rowsPerPage && first + j < count; ++j) {
                for (int k = 0; k < columns; ++k) positions[static_cast<size_t>(k)] = first + j + k * rowsPerPage;
                writeRow(positions);
            }
            if (def.recordsPerPage <= 0) break;
        }
    }
    if (def.totalLine) std::fprintf(output, "\n\nNumber printed: %d\n\n\n\n", count);
    if (def.formFeedAtEnd) std::fputs("\f", output);
}

// Prints the first column's trailing text and then the number of records, right-aligned in
// def.tally characters: 42 records with a tally of 5 print as three blanks and 42. The listing
// must have at least one field.
void ListingRun::writeTally() {
    const std::string& lead = def.fields.front()->trailingText;
    std::fputs(lead.c_str(), output);
    std::fprintf(output, "%*d", def.tally, static_cast<int>(records.size()));
}

// Replaces records by those that share all compared fields with another listed record, grouped by
// key. Returns false and leaves records as they were when no column has a data field.
bool ListingRun::findDuplicateRecords() {
    std::vector<FieldDef*> compared;
    for (auto& f : def.fields) {
        if (f->dataField) compared.push_back(f->dataField);
    }
    if (compared.empty()) {
        runner.host().info("You must list at least one field to compare");
        return false;
    }
    KeyCopies copies;
    std::vector<const SearchArea*> areas;
    for (FieldDef* field : compared)
        areas.push_back(copies.of(field->searchArea ? field->searchArea : add_search_field(field, db)));
    std::vector<std::pair<std::string, int>> keyed;
    {
        for (int r : records) {
            if (!isLive(r)) continue;
            std::string key;
            bool inRange = true;
            for (const SearchArea* area : areas) {
                // A record beyond the capacity of any one area has no complete key and takes no
                // part in the comparison.
                if (!area || r >= area->capacity()) {
                    inRange = false;
                    break;
                }
                // Each key is added at its full fixed length, so the parts stay aligned and "AB"
                // with "C" cannot equal "A" with "BC".
                key.append(area->key(r), static_cast<size_t>(area->searchLength));
            }
            if (inRange) keyed.emplace_back(std::move(key), r);
        }
    }
    // The stable sort keeps records with equal keys in their listed order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> duplicates;
    // Each pass takes one run of equal keys, i up to but not including j. Keys A, A, B, C, C, C
    // keep the two A and three C records and drop B.
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i + 1;
        while (j < keyed.size() && keyed[j].first == keyed[i].first) ++j;
        if (j - i >= 2) {
            for (size_t k = i; k < j; ++k) duplicates.push_back(keyed[k].second);
        }
        i = j;
    }
    records = std::move(duplicates);
    return true;
}

// Both kinds of run show the list in the browser; a remote run then sets result to 2, while a
// local one reports progress instead.
void ListingRun::removeDuplicates() {
    findDuplicateRecords();
    if (runner.isRemote()) {
        runner.host().browseDuplicates(records);
        result = 2;
    } else {
        runner.host().browseDuplicates(records);
        progress("Remove dups");
    }
}

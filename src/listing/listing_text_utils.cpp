// Small output routines of the listing output.

#include "listing/listing_run.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

#include <cstring>

void put_char_n(char c, int n, FILE* file) {
    for (int i = 0; i < n; ++i) std::fputc(c, file);
}

void put_blanks(int n, FILE* file) { put_char_n(' ', n, file); }

void write_blanks(int n, FILE* file) {
    if (n >= 1) put_char_n(' ', n, file);
}

void write_printer_control(const ListingDef& def, FILE* file) {
    // Written by length, as the codes may contain zero bytes at which fputs would stop.
    if (!def.printerCodes.empty()) std::fwrite(def.printerCodes.data(), 1, def.printerCodes.size(), file);
}

// Returns one more than the number of lines written, so an empty header gives 1.
int write_header_lines(const ListingDef& def, FILE* file) {
    int lines = 0;
    for (const std::string& line : def.headerLines) {
        put_blanks(def.leftMargin, file);
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
        ++lines;
    }
    return 1 + lines;
}

// Rounds up: 1234 gives 12 + 1 = 13, while 1200 gives 12.
unsigned ceil_hundredths(unsigned value) { return value / 100 + (value % 100 ? 1 : 0); }

// Pairs the form's fields with the database's by label text once, then writes one line per record.
// The sources point into the read buffer, so each ReadRec brings new values without a new pairing.
int write_records_as_form(FieldDef* cloneForm, RecordEngine& database, const std::vector<int>& records, FILE* file) {
    struct Mapping {
        const FieldDef* cloneField;
        const char* source = nullptr;  // the database field's value in the read buffer
        int offset = 0;
    };
    std::vector<Mapping> mappings;
    for (FieldDef* e = cloneForm; e; e = e->next) {
        if (e->kind != kKindLabel || !isDataField(e->next)) continue;
        Mapping m{e->next};
        FieldDef* label = e->text ? database.findField(e->text) : nullptr;
        FieldDef* field = label ? label->next : nullptr;
        if (field && isDataField(field)) {
            m.source = field->text;
            // A longer right-justified value loses its front: from 8 characters into 5 the offset
            // is 3.
            if (field->rightJustified() && field->length > e->next->length) m.offset = field->length - e->next->length;
        }
        mappings.push_back(m);
    }
    for (int record : records) {
        database.ReadRec(record);
        for (const Mapping& m : mappings) {
            const int length = m.cloneField->length;
            // An unmatched field still takes its width, which keeps the following columns in
            // place.
            if (!m.source) {
                put_blanks(length, file);
                continue;
            }
            std::string value(m.source + m.offset);
            for (char& c : value) {
                // A control character, such as a line break, would upset the fixed line layout.
                if (static_cast<unsigned char>(c) < ' ') c = ' ';
            }
            // Blanks go in front here: "12" in a width of 5 gets three. A value beginning with a
            // backslash is filled on the right instead.
            if (m.cloneField->rightJustified() && (value.empty() || value[0] != '\\')) {
                value.resize(std::min(value.size(), static_cast<size_t>(length)));
                while (!value.empty() && value.back() == ' ') value.pop_back();
                put_blanks(length - static_cast<int>(value.size()), file);
                std::fputs(value.c_str(), file);
            } else {
                value.resize(static_cast<size_t>(length), ' ');
                std::fwrite(value.data(), 1, value.size(), file);
            }
        }
        std::fputc('\n', file);
    }
    return 0;
}

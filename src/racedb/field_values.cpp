/*
 * Keeps all values of a record in one character buffer, with a slot of start and length for each
 * data field. Values are addressed by index, so lists exchanged through copyValues or the line
 * functions match by position, not by field.
 */
#include "racedb/field_values.h"

#include "core/fixed_text.h"
#include "core/line_reader.h"
#include "racedb/field_def.h"

#include <cstring>

FieldValueList::FieldValueList(const FieldDef* form) {
    size_t total = 0;
    for (const FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f)) continue;
        int length = f->length > 0 ? f->length : 0;
        slots_.push_back({total, length});
        // The extra character is for the terminator: lengths 3 and 5 start at 0 and 4 and need 10
        // in all.
        total += static_cast<size_t>(length) + 1;
    }
    storage_.assign(total, '\0');
}

std::string_view FieldValueList::value(int i) const {
    const char* t = text(i);
    return std::string_view(t, strnlen(t, static_cast<size_t>(length(i))));
}

void blankValueList(FieldValueList& list) {
    for (int i = 0; i < list.size(); ++i) {
        std::memset(list.text(i), ' ', static_cast<size_t>(list.length(i)));
        list.text(i)[list.length(i)] = '\0';
    }
}

void copyValues(FieldValueList& destination, const FieldValueList& source) {
    int n = std::min(destination.size(), source.size());
    for (int i = 0; i < n; ++i) copyToField(destination.text(i), source.value(i), destination.length(i));
}

int readValueLines(FILE* file, FieldValueList& list) {
    std::string line;
    for (int i = 0; i < list.size(); ++i) {
        // On a short file, the values already read stay in the list.
        if (!readLine(line, 512, file)) return -1;
        size_t n = std::min(line.size(), static_cast<size_t>(list.length(i)));
        std::memset(list.text(i), 0, static_cast<size_t>(list.length(i)) + 1);
        std::memcpy(list.text(i), line.data(), n);
    }
    return 0;
}

void writeValueLines(FILE* file, FieldValueList& list) {
    for (int i = 0; i < list.size(); ++i) {
        char* t = list.text(i);
        // A value padded to its full length may lack a terminator, which trimRight and the %s
        // below rely on.
        t[list.length(i)] = '\0';
        trimRight(t);
        std::fprintf(file, "%s\n", t);
    }
}

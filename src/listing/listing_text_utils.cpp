// Small output routines of the listing output.

#include "listing/listing_run.h"

void put_char_n(char c, int n, FILE* file) {
    for (int i = 0; i < n; ++i) std::fputc(c, file);
}

void put_blanks(int n, FILE* file) { put_char_n(' ', n, file); }

void write_blanks(int n, FILE* file) {
    if (n >= 1) put_char_n(' ', n, file);
}

void write_printer_control(const ListingDef& def, FILE* file) {
    if (!def.printerCodes.empty()) std::fwrite(def.printerCodes.data(), 1, def.printerCodes.size(), file);
}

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

unsigned ceil_hundredths(unsigned value) { return value / 100 + (value % 100 ? 1 : 0); }

/*
 * Cuts a text stream into lines for two public readers that differ in one flag: whether a line
 * feed between double quotes is kept as text.
 */
#include "core/line_reader.h"

namespace {

constexpr int kCtrlZ = 0x1A;

bool readLineImpl(std::string& line, size_t size, FILE* file, bool quotedBreaks) {
    line.clear();
    if (!file || size < 2) return false;
    const size_t limit = size - 1;
    bool quoted = false;
    int c = EOF;
    while (line.size() < limit) {
        c = std::getc(file);
        if (c == EOF) break;
        if (c == '\r') continue;
        // The quote state starts closed at each call.
        if (c == '"' && quotedBreaks) quoted = !quoted;
        if (c == '\n' && !quoted) break;
        line += static_cast<char>(c);
    }
    // With size 5 and the text "abcd" CR LF, four characters fill the line; without this step the
    // next call would return an extra empty line.
    if (line.size() == limit && !quoted) {
        // A full piece: a line end right behind it belongs to this line.
        do {
            c = std::getc(file);
        } while (c == '\r');
        if (c != '\n' && c != EOF) std::ungetc(c, file);
    }
    if (!line.empty() && static_cast<unsigned char>(line.back()) == kCtrlZ) line.pop_back();
    return !(c == EOF && line.empty());
}

}  // namespace

bool readLine(std::string& line, size_t size, FILE* file) { return readLineImpl(line, size, file, false); }

bool readCsvLine(std::string& line, size_t size, FILE* file) { return readLineImpl(line, size, file, true); }

/*
 * Recases text in place without changing its length. Both public overloads end in properCase,
 * which first recases word by word in caseWords and then patches a short list of fixed texts over
 * the result. Only ASCII letters change case, whatever the locale.
 */
#include "core/proper_case.h"

#include <cstring>

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool separates(char c) { return c == ' ' || c == '-' || c == '.' || c == '('; }

void caseWords(char* text, size_t length) {
    size_t i = 0;
    while (i < length) {
        if (separates(text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < length && !separates(text[i])) ++i;
        char* word = text + start;
        size_t size = i - start;
        bool mc = size >= 2 && lower(word[0]) == 'm' && lower(word[1]) == 'c';
        // The fourth letter after "Mac" keeps its typed case: "MACDONALD" becomes "MacDonald", but
        // "macdonald" becomes "Macdonald".
        bool mac = size >= 3 && lower(word[0]) == 'm' && lower(word[1]) == 'a' && lower(word[2]) == 'c';
        // Raises the letter behind the apostrophe, so "O'BRIEN" becomes "O'Brien".
        bool apostrophe = size >= 2 && word[1] == '\'';
        for (size_t k = 0; k < size; ++k) {
            if (k == 0) word[k] = upper(word[k]);
            else if (k == 2 && (mc || apostrophe)) word[k] = upper(word[k]);
            else if (k == 3 && mac) continue;
            else word[k] = lower(word[k]);
        }
    }
}

// Changes the first occurrence only. Both texts must have the same length, because the bytes are
// overwritten in place.
void replaceFirst(char* text, size_t length, const char* found, const char* replacement) {
    size_t n = std::strlen(found);
    for (size_t i = 0; i + n <= length; ++i) {
        if (std::memcmp(text + i, found, n) == 0) {
            std::memcpy(text + i, replacement, n);
            return;
        }
    }
}

// In UTF-8 text the count ends before the first non-ASCII character, so caseWords leaves
// everything from there on as typed.
size_t scanLength(const char* text) {
    size_t n = 0;
    while (text[n] && !(static_cast<unsigned char>(text[n]) & 0x80)) ++n;
    return n;
}

void properCase(char* text, size_t scanned, size_t length) {
    // Must run before the replacements, which look for the spelling it produces; they search the
    // full length, even past the scanned part.
    caseWords(text, scanned);
    // " Iii" must come before " Ii", which would otherwise turn it into " IIi".
    static constexpr const char* kFixed[][2] = {{" Iii", " III"}, {" Ii", " II"},   {" Nw ", " NW "}, {" Ne ", " NE "},
                                                {" Sw ", " SW "}, {" Se ", " SE "}, {"Rr ", "RR "}};
    for (const auto& fixed : kFixed) replaceFirst(text, length, fixed[0], fixed[1]);
}

}  // namespace

char* proper_case(char* text) {
    if (text) properCase(text, scanLength(text), std::strlen(text));
    return text;
}

void proper_case(std::string& text) { properCase(text.data(), scanLength(text.c_str()), text.size()); }

/*
 * Trims, pads, justifies and filters blank-padded text fields. The trimming, justifying and
 * filtering rests on the helpers of the unnamed namespace, which rearrange characters in place;
 * the public char* and std::string forms then write the terminator or resize to the length
 * returned. Only the space character counts as blank, so tabs stay. The padding, copying and
 * writing functions do their own cutting and filling.
 */
#include "core/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace {

// Each works on length characters in place and returns the new length.

size_t lengthWithoutTrailingBlanks(const char* data, size_t length) {
    while (length > 0 && data[length - 1] == ' ') --length;
    return length;
}

size_t removeLeadingBlanks(char* data, size_t length) {
    size_t blanks = 0;
    while (blanks < length && data[blanks] == ' ') ++blanks;
    // Source and target overlap, hence memmove. The terminator is not moved, so the caller has to
    // set the new end.
    std::memmove(data, data + blanks, length - blanks);
    return length - blanks;
}

// data holds width characters.
void moveTrailingBlanksToFront(char* data, size_t width) {
    size_t kept = lengthWithoutTrailingBlanks(data, width);
    // The text has to move before the front is blanked, or its first characters would be lost.
    // With width 6, "ab    " has kept 2: "ab" goes to offset 4 and offsets 0 to 3 become blanks.
    std::memmove(data + width - kept, data, kept);
    std::memset(data, ' ', width - kept);
}

size_t removeBlanksAndDashes(char* data, size_t length) {
    return std::remove_if(data, data + length, [](char c) { return c == ' ' || c == '-'; }) - data;
}

size_t keepLeadingPlusAndDigits(char* data, size_t length) {
    // A '+' counts only as the very first character: "+49 (30) 1" becomes "+49301", while " +49"
    // becomes "49".
    size_t start = length > 0 && data[0] == '+' ? 1 : 0;
    return std::remove_if(data + start, data + length, [](char c) { return c < '0' || c > '9'; }) - data;
}

}  // namespace

int trimRight(char* text) {
    if (!text) return -1;
    size_t length = lengthWithoutTrailingBlanks(text, std::strlen(text));
    text[length] = '\0';
    return static_cast<int>(length);
}

void trimRight(std::string& text) { text.resize(lengthWithoutTrailingBlanks(text.data(), text.size())); }

void trimLeft(char* text) { text[removeLeadingBlanks(text, std::strlen(text))] = '\0'; }

void trimLeft(std::string& text) { text.resize(removeLeadingBlanks(text.data(), text.size())); }

bool isBlankText(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

char* padBlanks(char* text, int n) {
    // Has to come before strnlen, where a negative n would turn into a huge unsigned limit.
    if (n < 0) return text;
    size_t length = strnlen(text, n);
    std::memset(text + length, ' ', n - length);
    text[n] = '\0';
    return text;
}

void padBlanks(std::string& text, size_t n) { text.resize(n, ' '); }

int copyToField(char* buffer, const char* text, int n) {
    return copyToField(buffer, std::string_view(text, n > 0 ? strnlen(text, n) : 0), n);
}

int copyToField(char* buffer, std::string_view text, int n) {
    if (n < 0) return n;
    size_t length = std::min(text.size(), static_cast<size_t>(n));
    // memmove lets text be part of the buffer itself, so a field can be padded where it stands.
    std::memmove(buffer, text.data(), length);
    std::memset(buffer + length, ' ', n - length);
    buffer[n] = '\0';
    return n;
}

void writePadded(const char* text, int n, FILE* file) {
    if (n > 0) writePadded(std::string_view(text, strnlen(text, n)), n, file);
}

void writePadded(std::string_view text, int n, FILE* file) {
    if (n <= 0) return;
    size_t length = std::min(text.size(), static_cast<size_t>(n));
    std::fwrite(text.data(), 1, length, file);
    for (size_t i = length; i < static_cast<size_t>(n); ++i) std::fputc(' ', file);
}

void rightJustify(char* text, int width) {
    if (width < 0) return;
    // Brings the text to exactly width characters, which the move relies on: "7" at width 3
    // becomes "7  ", then "  7".
    padBlanks(text, width);
    moveTrailingBlanksToFront(text, width);
}

void rightJustify(std::string& text, size_t width) {
    text.resize(width, ' ');
    moveTrailingBlanksToFront(text.data(), width);
}

void stripBlanksAndDashes(char* text) { text[removeBlanksAndDashes(text, std::strlen(text))] = '\0'; }

void stripBlanksAndDashes(std::string& text) { text.resize(removeBlanksAndDashes(text.data(), text.size())); }

void digitsOnly(char* text) { text[keepLeadingPlusAndDigits(text, std::strlen(text))] = '\0'; }

void digitsOnly(std::string& text) { text.resize(keepLeadingPlusAndDigits(text.data(), text.size())); }

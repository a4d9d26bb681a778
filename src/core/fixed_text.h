#pragma once
// Fixed-width text fields: records and many files hold every field at its full width,
// padded with blanks. The char* forms work in place on terminated texts; where a width is
// given, the buffer holds width + 1 characters and the result is terminated there.

#include <cstdio>
#include <string>
#include <string_view>

// Removes trailing blanks; returns the new length (-1 for a null text).
int trimRight(char* text);
void trimRight(std::string& text);

// Removes leading blanks, moving the rest of the text to the front.
void trimLeft(char* text);
void trimLeft(std::string& text);

// True when the text is empty or holds only blanks.
bool isBlankText(std::string_view text);

// Makes the text exactly n characters long: cut, or filled with blanks. Returns text.
char* padBlanks(char* text, int n);
void padBlanks(std::string& text, size_t n);

// Copies the text into the buffer as exactly n characters (cut, or filled with blanks) and
// terminates it; returns n. The text is read up to its terminator or n characters, so a
// field of a record may be passed as it is.
int copyToField(char* buffer, const char* text, int n);
int copyToField(char* buffer, std::string_view text, int n);

// Writes exactly n characters to the file: the text's characters (at most n; up to its
// terminator for the char* form), then blanks. Nothing for n of 0 or less.
void writePadded(const char* text, int n, FILE* file);
void writePadded(std::string_view text, int n, FILE* file);

// A right-justified field: the text is cut to width and its trailing blanks (including
// those that fill it to width) are moved to the front.
void rightJustify(char* text, int width);
void rightJustify(std::string& text, size_t width);

// Removes every blank and '-'.
void stripBlanksAndDashes(char* text);
void stripBlanksAndDashes(std::string& text);

// Keeps a leading '+' and, behind it, only the digits (phone numbers).
void digitsOnly(char* text);
void digitsOnly(std::string& text);

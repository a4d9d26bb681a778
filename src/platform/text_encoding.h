#pragma once
// The engine keeps all text as single-byte Windows-1252, as the race files are.
// These convert at the edges that need UTF-8 (windows, settings file, terminal, JSON).

#include <string>
#include <string_view>

namespace platform {

std::string win1252ToUtf8(std::string_view text);
// Characters that Windows-1252 cannot hold become '?'; invalid UTF-8 bytes are taken as
// Windows-1252 bytes, so already single-byte text passes through.
std::string utf8ToWin1252(std::string_view text);
// The five bytes the code page leaves without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool isUndefinedWin1252(unsigned char byte);
// The Unicode code point of a Windows-1252 byte; the five undefined bytes give the control
// characters of the same number, so that every byte converts back unchanged.
char32_t win1252ToCodePoint(unsigned char byte);
// The Windows-1252 byte of a code point, or -1 when it has none.
int codePointToWin1252(char32_t cp);

}  // namespace platform

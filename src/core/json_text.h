#pragma once
// JSON text reduced to Windows-1252 while it is parsed, since the program keeps all text in
// that code page. Two reductions of \u escapes exist:
// - the stream form (files): a pre-pass over the raw text replaces each escape by one byte
//   from a short table of common punctuation; every other escape becomes a blank;
// - the string form (reply texts): every escaped code point becomes one byte: 0x00-0xFF
//   itself, the Windows-1252 punctuation U+2013, U+2014, U+2019, U+201C, U+201D, U+2022 and
//   U+2026 their bytes, anything else 0x01.
// Only escapes count: a backslash that is itself escaped does not start one. Bytes written
// as they are inside JSON strings pass through unchanged.

#include <istream>
#include <json/json.h>
#include <string>
#include <string_view>

// The one catching parse every reader of JSON goes through: \u escapes decode to UTF-8 as
// jsoncpp does. False when the text does not parse, nested deeper than the reader allows
// included (never an exception); `errors`, when given, receives the reader's messages.
bool parseJson(std::string_view text, Json::Value& root, std::string* errors = nullptr);

// Reads the stream up to its end or its first 0xFF byte, applies the pre-pass and parses
// the text. False when it does not parse, nested deeper than the reader allows included;
// `errors`, when given, receives the reader's messages.
bool parseJsonWin1252(std::istream& in, Json::Value& root, std::string* errors = nullptr);
// The same for a text in memory (up to its end or its first 0xFF byte).
bool parseJsonWin1252(std::string_view text, Json::Value& root, std::string* errors = nullptr);

// Parses a JSON text with every escaped code point reduced to one byte (string form).
// Failures as above.
bool parseJsonString(std::string_view text, Json::Value& root, std::string* errors = nullptr);

// The byte that the string form reduces an escaped code point to (0x01 for one it has none for).
unsigned char stringFormByte(char32_t code);

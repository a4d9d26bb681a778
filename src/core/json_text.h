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
#include <string_view>

// Reads the stream up to its end or its first 0xFF byte, applies the pre-pass and parses
// the text. Jsoncpp's success flag; the reader holds the error messages.
bool parseJsonWin1252(Json::Reader& reader, std::istream& in, Json::Value& root, bool collectComments = true);

// Parses a JSON text with every escaped code point reduced to one byte (string form).
bool parseJsonString(Json::Reader& reader, std::string_view text, Json::Value& root,
                     bool collectComments = true);

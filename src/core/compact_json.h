#pragma once
// JSON text as the program's files hold it (writeJson, core/json_files.h: jsoncpp's writer
// without indentation, bytes from 0x80 as they are), appended piece by piece, so that a long
// document is written as it is made instead of through a tree of values first.

#include <json/json.h>

#include <string>
#include <string_view>

// A text as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view text);
// A whole number.
void appendJsonNumber(std::string& out, long long number);
// Any value, the same bytes as writeJson gives it.
void appendJsonValue(std::string& out, const Json::Value& value);

#pragma once
// JSON files of the program: online-service replies saved to files, the race profile,
// settings files and listing output. Files are read through the Windows-1252 pre-pass
// (json_text.h) and written with strings kept as their Windows-1252 bytes.

#include <json/json.h>
#include <string>

// The whole file parsed; a null value when it cannot be opened, is empty or does not parse,
// each logged at level 1. When `failure` is given it receives the logged text.
Json::Value readJson(const std::string& path, std::string* failure = nullptr);
// readJson of the open race's folder followed by the name.
Json::Value readRaceJson(const std::string& name);

// Writes the value in compact form (ending in a line feed), replacing the file.
// False when the file could not be written.
bool writeJson(const std::string& path, const Json::Value& value);
// Writes the value indented, members in name order, replacing the file.
bool writeStyledJson(const std::string& path, const Json::Value& value);

/*
 * Reads and writes whole JSON files. Reading goes through the Windows-1252 parser, and each
 * failure ends in one helper that logs the text, hands it to the caller and yields a null value.
 * Both writers share one routine and differ only in indentation; it builds the complete text in
 * memory before the file is replaced.
 */
#include "core/json_files.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_text.h"
#include "core/race_paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <fstream>

namespace {

Json::Value failed(const std::string& text, std::string* failure) {
    logWrite(LOG_ERROR, QV_HERE, __LINE__, text);
    if (failure) *failure = text;
    return Json::Value();
}

// Jsoncpp's own writers would re-read Windows-1252 bytes as broken UTF-8; this one keeps them.
bool writeWith(const std::string& path, const Json::Value& value, const char* indentation) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, value);
    text += '\n';
    return platform::writeFileAtomically(platform::resolveExistingPath(path), text);
}

}  // namespace

Json::Value readJson(const std::string& path, std::string* failure) {
    std::ifstream in(platform::resolveExistingPath(path), std::ios::binary);
    if (!in) return failed("Unable to open file: '" + path + "'", failure);
    // Peeking consumes nothing, so the parser still sees the first byte. Testing here gives an
    // empty file its own message instead of a parse error.
    if (in.peek() == std::ifstream::traits_type::eof()) return failed("The '" + path + "' is empty", failure);
    Json::Value root;
    std::string errors;
    // A fresh null is returned rather than root, which may be partly filled. A file holding just
    // "null" also yields a null value; only the failure text, untouched on success, tells the two
    // apart.
    if (!parseJsonWin1252(in, root, &errors)) return failed("Failed to parse json: " + errors, failure);
    return root;
}

Json::Value readRaceJson(const std::string& name) { return readJson(raceFolder + name); }

bool writeJson(const std::string& path, const Json::Value& value) { return writeWith(path, value, ""); }

bool writeStyledJson(const std::string& path, const Json::Value& value) { return writeWith(path, value, "   "); }

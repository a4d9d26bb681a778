/*
 * Serializes the metadata and the segments into one string, then writes it to disk. A segment's
 * JSON values and its ready-made texts are merged by name, so the kept texts are copied in without
 * being parsed. The plain form replaces the file atomically, while the styled form goes back
 * through the JSON parser first.
 */
#include "listing/results_document_file.h"

#include "core/compact_json.h"
#include "core/json_files.h"
#include "core/json_text.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <vector>

namespace {

// A segment: its members in the order the document's writer gives them (by name), those it
// keeps as text among them.
void appendSegment(std::string& out, const Json::Value& segment, const std::map<std::string, std::string>* texts) {
    if (!texts || texts->empty() || !segment.isObject()) {
        appendJsonValue(out, segment);
        return;
    }
    // The merge below needs both sides in ascending name order, which jsoncpp's member names and
    // the std::map both give. Values "columns" and "header" with texts "row_unique_ids" and "rows"
    // come out in that order.
    const std::vector<std::string> names = segment.getMemberNames();
    auto text = texts->begin();
    auto name = names.begin();
    bool first = true;
    auto member = [&](const std::string& key) {
        out += first ? '{' : ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
    };
    while (text != texts->end() || name != names.end()) {
        if (name == names.end() || (text != texts->end() && text->first <= *name)) {
            // A member kept as text stands for a value of the same name.
            if (name != names.end() && text->first == *name) ++name;
            member(text->first);
            out += text->second;
            ++text;
        } else {
            member(*name);
            appendJsonValue(out, segment[*name]);
            ++name;
        }
    }
    out += '}';
}

}  // namespace

bool writeResultsDocumentFile(const std::string& path, const Json::Value& metadata, const ListingResults& results,
                              bool styled) {
    std::string text = "{\"metadata\":";
    appendJsonValue(text, metadata);
    text += ",\"segments\":";
    const Json::Value& segments = results.segments;
    // The loop writes '[' with its first element, so an empty or null value is written whole here
    // instead.
    if (!segments.isArray() || segments.empty()) {
        appendJsonValue(text, segments);
    } else {
        for (Json::ArrayIndex i = 0; i < segments.size(); ++i) {
            text += i == 0 ? '[' : ',';
            auto texts = results.segmentTexts.find(i);
            appendSegment(text, segments[i], texts == results.segmentTexts.end() ? nullptr : &texts->second);
        }
        text += ']';
    }
    text += '}';
    if (styled) {
        // For the editor: jsoncpp indents the document read back.
        Json::Value document;
        // Text that does not parse gives false before the file is touched.
        return parseJsonString(text, document) && writeStyledJson(path, document);
    }
    text += '\n';
    return platform::writeFileAtomically(platform::resolveExistingPath(path), text);
}

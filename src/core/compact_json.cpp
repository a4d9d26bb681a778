/*
 * Appends JSON to a caller's string. Strings and signed integers are written directly, and the
 * kinds without a short path here go through jsoncpp with one shared builder.
 */
#include "core/compact_json.h"

#include "core/json_number.h"

#include <charconv>
#include <memory>

namespace {

// The program's writer without indentation, made once.
const Json::StreamWriterBuilder& compactBuilder() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return b;
    }();
    return builder;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Start of the run not yet copied. Ordinary bytes are appended a run at a time, when an escape
    // or the end of the text is reached.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The byte is unsigned, so those from 0x80 up pass unchanged; as negative chars they would
        // fall below 0x20 and be escaped.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

void appendJsonNumber(std::string& out, long long number) {
    // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void appendJsonValue(std::string& out, const Json::Value& value) {
    switch (value.type()) {
    case Json::intValue: appendJsonNumber(out, jsonNumber<long long>(value).value_or(0)); return;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // Taking both ends instead of a C string keeps a text with a NUL inside whole.
        if (value.getString(&begin, &end)) appendJsonString(out, std::string_view(begin, static_cast<size_t>(end - begin)));
        return;
    }
    case Json::nullValue: out += "null"; return;
    default: break;
    }
    // Unsigned and real numbers, truth values and containers: jsoncpp's own writer.
    out += Json::writeString(compactBuilder(), value);
}

#include "core/json_text.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

// Copies the text, handing each "\u" that starts an escape to `onEscape` (position of the
// backslash; appends the replacement and returns the characters consumed, or 0 to copy the
// "\u" as it is). Other escapes are copied as pairs, so an escaped backslash never starts one.
template <typename OnEscape>
std::string rewriteUnicodeEscapes(std::string_view text, OnEscape onEscape) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t backslash = text.find('\\', i);
        if (backslash == std::string_view::npos || backslash + 1 >= text.size()) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, backslash - i));
        if (text[backslash + 1] == 'u') {
            if (size_t used = onEscape(backslash, out)) {
                i = backslash + used;
                continue;
            }
        }
        out.append(text.substr(backslash, 2));
        i = backslash + 2;
    }
    return out;
}

// The stream form's table: escape digits as written (lower case) and the byte.
struct PrePassEntry {
    const char* digits;
    char byte;
};
constexpr PrePassEntry kPrePassTable[] = {
    {"2019", '\x92'}, {"2022", '\x95'}, {"00ef", '\xEF'}, {"00f1", '\xF1'}, {"2013", '\x96'},
    {"2026", '\x85'}, {"2014", '\x97'}, {"201c", '\x93'}, {"201d", '\x94'},
};

std::string applyPrePass(std::string_view text) {
    return rewriteUnicodeEscapes(text, [text](size_t at, std::string& out) -> size_t {
        if (at + 6 > text.size()) return 0;  // cut short by the end of the text
        std::string_view digits = text.substr(at + 2, 4);
        char byte = ' ';
        for (const PrePassEntry& e : kPrePassTable)
            if (digits == e.digits) byte = e.byte;
        out += byte;
        return 6;
    });
}

std::optional<char32_t> hexCode(std::string_view text, size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    char32_t code = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
        char c = text[k];
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) return std::nullopt;
        code = code * 16 + static_cast<char32_t>(digit);
    }
    return code;
}

// Replaces escapes of code points from 0x80 by their one byte. Escapes below 0x80, bad
// escapes and broken surrogate pairs are left for the parser, which decodes the first to
// the same byte and reports the others.
std::string applyDecoder(std::string_view text) {
    return rewriteUnicodeEscapes(text, [text](size_t at, std::string& out) -> size_t {
        std::optional<char32_t> code = hexCode(text, at);
        if (!code || *code < 0x80) return 0;
        size_t used = 6;
        if (*code >= 0xD800 && *code <= 0xDBFF) {
            std::optional<char32_t> low = hexCode(text, at + 6);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return 0;
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            used = 12;
        }
        unsigned char byte = stringFormByte(*code);
        if (byte < 0x80) out += "\\u0001";  // a control character stays escaped inside the JSON text
        else out += static_cast<char>(byte);
        return used;
    });
}

}  // namespace

unsigned char stringFormByte(char32_t code) {
    if (code <= 0xFF) return static_cast<unsigned char>(code);
    switch (code) {
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2026: return 0x85;
    default: return 0x01;
    }
}

bool parseJson(std::string_view text, Json::Value& root, std::string* errors) {
    // The reader settings the program has always read JSON with: comments allowed and kept, no
    // trailing commas, no byte-order mark skipped. jsoncpp throws on a text nested deeper
    // than its stack limit; that is a failure like any other.
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowTrailingCommas"] = false;
    builder["skipBom"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = text.empty() ? "" : text.data();
    std::string messages;
    bool parsed = false;
    try {
        parsed = reader->parse(begin, begin + text.size(), &root, &messages);
    } catch (const std::exception& e) {
        messages = e.what();
    }
    if (errors) *errors = std::move(messages);
    return parsed;
}

bool parseJsonWin1252(std::istream& in, Json::Value& root, std::string* errors) {
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parseJsonWin1252(std::string_view(raw), root, errors);
}

bool parseJsonWin1252(std::string_view text, Json::Value& root, std::string* errors) {
    if (size_t end = text.find('\xFF'); end != std::string_view::npos) text = text.substr(0, end);
    return parseJson(applyPrePass(text), root, errors);
}

bool parseJsonString(std::string_view text, Json::Value& root, std::string* errors) {
    return parseJson(applyDecoder(text), root, errors);
}

#include "core/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace {

// Input bytes per call: a whole number of 3-byte groups that keeps every length in an int.
constexpr size_t kEncodeChunk = 3 * 1024 * 1024;

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Decodes a whole number of 4-character groups of the alphabet; out gets 3 bytes per group.
void decodeGroups(std::string_view groups, std::string& out) {
    for (size_t at = 0; at < groups.size(); at += kEncodeChunk / 3 * 4) {
        std::string_view piece = groups.substr(at, kEncodeChunk / 3 * 4);
        size_t start = out.size();
        out.resize(start + piece.size() / 4 * 3);
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + start),
                        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
    }
}

}  // namespace

std::string base64_encode(const unsigned char* bytes, size_t length) {
    std::string out;
    for (size_t at = 0; at < length; at += kEncodeChunk) {
        size_t n = std::min(kEncodeChunk, length - at);
        size_t start = out.size();
        out.resize(start + (n + 2) / 3 * 4 + 1);  // and the terminator EVP_EncodeBlock writes
        int written =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start), bytes + at, static_cast<int>(n));
        out.resize(start + static_cast<size_t>(written));
    }
    return out;
}

std::string base64_decode(std::string_view text) {
    // The lenient rule: only the leading run of alphabet characters counts. OpenSSL then sees
    // whole groups only, the last one filled up with 'A' (zero bits) and its extra bytes cut.
    size_t used = 0;
    while (used < text.size() && inAlphabet(text[used])) ++used;
    const size_t whole = used / 4 * 4, rest = used - whole;
    std::string out;
    out.reserve(whole / 4 * 3 + 2);
    decodeGroups(text.substr(0, whole), out);
    if (rest >= 2) {
        std::string last(text.substr(whole, rest));
        last.resize(4, 'A');
        decodeGroups(last, out);
        out.resize(out.size() - (rest == 2 ? 2 : 1));
    }
    return out;
}

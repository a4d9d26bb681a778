#pragma once
// Base64 of RFC 4648: the standard alphabet, '=' padding, no line breaks.

#include <cstddef>
#include <string>
#include <string_view>

std::string base64_encode(const unsigned char* bytes, size_t length);
inline std::string base64_encode(std::string_view bytes) {
    return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Decodes up to the first '=' or the first character outside the alphabet; the rest is
// ignored. An incomplete last group gives the whole bytes it holds.
std::string base64_decode(std::string_view text);

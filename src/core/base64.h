#pragma once
// Base64 of RFC 4648 (the standard alphabet, '=' padding, no line breaks): SMTP sign-in,
// mail attachments and the timing services' clients.

#include <cstddef>
#include <string>
#include <string_view>

std::string base64_encode(const unsigned char* bytes, size_t length);
inline std::string base64_encode(std::string_view bytes) {
    return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Decodes up to the first '=' or the first character outside the alphabet; the rest is
// ignored. An incomplete last group gives the whole bytes it holds (two characters one
// byte, three characters two; a lone character none).
std::string base64_decode(std::string_view text);

/*
 * Hashes the certificate bytes through OpenSSL and spells the digest as text; an empty result
 * means that hashing failed. The 32 digest bytes give 95 characters: 64 digits and 31 colons.
 */
#include "core/protocol/certificate_fingerprint.h"

#include <openssl/evp.h>

namespace protocol {

std::string certificateFingerprint(std::string_view der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i) text.push_back(':');
        // The high half goes first: byte 175 becomes "AF".
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 15]);
    }
    return text;
}

}  // namespace protocol

#pragma once
// Digests and request signatures: the one MD5 of the program (the online-service client and
// the SMTP sign-in use it), lower-case hexadecimal text of bytes, and the RunSignUp request
// signature.

#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// The MD5 digest (RFC 1321) of bytes added in pieces. Misuse (adding after finalize,
// finalizing twice, reading the digest before finalize) is refused with a line on the
// standard error stream; the digest then reads as an empty text.
class MD5 {
public:
    MD5();
    ~MD5();
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;

    void update(const unsigned char* bytes, size_t length);
    void update(std::string_view bytes) { update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()); }
    void finalize();

    // The 16 digest bytes.
    std::string raw_digest() const;
    // The digest as 32 lower-case hexadecimal digits.
    std::string hex_digest() const;

private:
    evp_md_ctx_st* context_;
    unsigned char digest_[16] = {};
    bool finalized_ = false;
};

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view text);

// Lower-case hexadecimal digits of bytes, two per byte.
std::string toHexLower(std::string_view bytes);

// The SHA-256 digest of the text's bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view text);
// `bytes` bytes of the system's secure random source as lower-case hexadecimal digits; empty
// when the source fails.
std::string randomHex(size_t bytes);

// The value of the "protected_api_signature" parameter of RunSignUp calls:
// key id, Unix time, eight random letters and the HMAC-SHA1 of the first three (each part
// followed by '.') as 40 lower-case hexadecimal digits, signed with the key. Key id "2" on the
// test site, else "3" (online/service_credentials.h). Empty, with a warning in the event log, when the key is empty. The key
// comes from the install-time key file (online/service_keys.h); it is wiped after use.
std::string protectedApiSignature(const char* keyId, std::string key);

#pragma once
// The MD5 digest (RFC 1321) of bytes added in pieces. Misuse (adding after finalize,
// finalizing twice, reading the digest before finalize) is refused with a line on the
// standard error stream; the digest then reads as an empty text.

#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

class MD5 {
public:
    MD5();
    ~MD5();
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;

    void update(const unsigned char* bytes, size_t length);
    void update(std::string_view bytes) {
        update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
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

// Lower-case hexadecimal digits of bytes.
std::string toHexLower(std::string_view bytes);

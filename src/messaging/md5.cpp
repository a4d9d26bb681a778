/*
 * Computes MD5 digests through OpenSSL's EVP interface. Bytes go in through any number of update
 * calls, finalize fills digest_ once, and only then do the two digest getters give a result;
 * finalized_ enforces that order.
 */
#include "messaging/md5.h"

#include <openssl/evp.h>

#include <cstdio>

MD5::MD5() : context_(EVP_MD_CTX_new()) {
    if (context_) EVP_DigestInit_ex(context_, EVP_md5(), nullptr);
}

MD5::~MD5() { EVP_MD_CTX_free(context_); }

void MD5::update(const unsigned char* bytes, size_t length) {
    // After EVP_DigestFinal_ex the context takes no more data unless it is initialised again, so
    // late bytes are dropped here.
    if (finalized_) {
        std::fputs("MD5::update:  Can't update a finalized digest!\n", stderr);
        return;
    }
    if (context_ && length) EVP_DigestUpdate(context_, bytes, length);
}

void MD5::finalize() {
    if (finalized_) {
        std::fputs("MD5::finalize:  Already finalized this digest!\n", stderr);
        return;
    }
    unsigned int size = 0;
    if (context_) EVP_DigestFinal_ex(context_, digest_, &size);
    finalized_ = true;
}

std::string MD5::raw_digest() const {
    if (!finalized_) {
        std::fputs("MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest_), sizeof digest_);
}

std::string MD5::hex_digest() const {
    if (!finalized_) {
        std::fputs("MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
        return {};
    }
    return toHexLower(std::string_view(reinterpret_cast<const char*>(digest_), sizeof digest_));
}

std::string toHexLower(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Reading each char as unsigned keeps b >> 4 within 0..15; a negative value would index
    // outside kDigits. The byte 175 gives 10 and 15, so "af".
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

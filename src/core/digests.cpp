/*
 * Computes MD5, SHA-256 and HMAC-SHA1 values with OpenSSL and writes bytes as hexadecimal text.
 * MD5 objects go through update, finalize and then a digest call, with finalized_ enforcing that
 * order. The request signature joins a key id, the time and random letters, then appends a MAC
 * over that text.
 */
#include "core/digests.h"

#include "core/event_log.h"
#include "core/function_name.h"

#include <cstdio>
#include <ctime>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace {

// Eight letters a-z from the system's secure random source; empty when it fails.
std::string randomLetters() {
    std::string letters;
    unsigned char bytes[32];
    // One block of 32 bytes normally suffices; another is drawn only when skipped bytes leave
    // fewer than eight letters. The highest accepted byte, 233, gives 233 % 26 = 25, the letter z.
    while (letters.size() < 8) {
        if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
        for (unsigned char b : bytes) {
            // 234 = 9 x 26: larger bytes are skipped so that every letter is equally likely.
            if (b < 234 && letters.size() < 8) letters += static_cast<char>('a' + b % 26);
        }
    }
    return letters;
}

}  // namespace

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return toHexLower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    // The result must be checked, or the zero-filled buffer could be passed on as random digits.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1) return {};
    return toHexLower(raw);
}

MD5::MD5() : context_(EVP_MD_CTX_new()) {
    if (context_) EVP_DigestInit_ex(context_, EVP_md5(), nullptr);
}

MD5::~MD5() { EVP_MD_CTX_free(context_); }

void MD5::update(const unsigned char* bytes, size_t length) {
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
    // From here on digest_ no longer changes, so both digest calls can be repeated.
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

std::string md5Hex(std::string_view text) {
    MD5 md5;
    md5.update(text);
    md5.finalize();
    return md5.hex_digest();
}

std::string toHexLower(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes are taken as unsigned so that the shift gives an index from 0 to 15; 0xAF becomes
    // "af".
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The key is taken by value so that this copy can be wiped; keyId must not be null.
std::string protectedApiSignature(const char* keyId, std::string key) {
    if (key.empty()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "No request signature: no signing key");
        return {};
    }
    std::string letters = randomLetters();
    if (letters.empty()) {
        OPENSSL_cleanse(key.data(), key.size());
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "No request signature: no random letters");
        return {};
    }

    // The MAC covers this whole text, its last dot included. With key id 3 and a ten-digit time it
    // has 2 + 11 + 9 = 22 characters, and the 40 digits make 62.
    std::string message = std::string(keyId) + "." +
                          std::to_string(static_cast<unsigned>(std::time(nullptr))) + "." + letters + ".";
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    const unsigned char* ok =
        HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &macLength);
    // Wiped before the result is tested, so the failure path leaves no key behind either.
    // OPENSSL_cleanse is used because a plain memset before the release could be optimised away.
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) return {};
    return message + toHexLower(std::string_view(reinterpret_cast<const char*>(mac), macLength));
}

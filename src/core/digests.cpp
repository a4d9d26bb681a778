#include "core/digests.h"

#include "core/event_log.h"
#include "core/service_credentials.h"

#include <ctime>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace {

std::string toHex(const unsigned char* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

// Eight letters a-z from the system's secure random source; empty when it fails.
std::string randomLetters() {
    std::string letters;
    unsigned char bytes[32];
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

std::string md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    return toHex(digest, length);
}

std::string protectedApiSignature(bool testSite) {
    const char* setting = testSite ? runSignUpTestApiSecretValue : runSignUpApiSecretValue;
    std::string key = testSite ? runSignUpTestApiSecret() : runSignUpApiSecret();
    if (key.empty()) {
        logWrite(LOG_WARNING, "protectedApiSignature", __LINE__,
                 std::string("No request signature: the setting \"") + setting + "\" is empty");
        return {};
    }
    std::string letters = randomLetters();
    if (letters.empty()) {
        OPENSSL_cleanse(key.data(), key.size());
        logWrite(LOG_WARNING, "protectedApiSignature", __LINE__, "No request signature: no random letters");
        return {};
    }

    std::string message = std::string(testSite ? runSignUpTestApiKeyId : runSignUpApiKeyId) + "." +
                          std::to_string(static_cast<unsigned>(std::time(nullptr))) + "." + letters + ".";
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    const unsigned char* ok = HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac,
                                   &macLength);
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) return {};
    return message + toHex(mac, macLength);
}

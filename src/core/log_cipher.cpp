/*
 * Encrypts and decrypts text with AES-256 in CBC mode under a key that changes with the date. A
 * base key comes from the settings, else from the installation, else is made at random and saved;
 * dayKey then mixes the date's digits into it. LogCipher::init must succeed before encrypt or
 * decrypt, which share transform, and both sides must use the same base key and date. Results are
 * 0 for success and a negative code that tells the failed step.
 */
#include "core/log_cipher.h"

#include "core/install_keys.h"
#include "core/registry.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstddef>
#include <mutex>

namespace {

constexpr std::array<unsigned char, 16> kDefaultIv = {0xff, 0xc3, 0x88, 0x34, 0xe6, 0x11, 0xc1, 0xc7,
                                                     0x05, 0xe8, 0x82, 0x07, 0x14, 0xe7, 0x02, 0xf7};

// Makes and saves the installation's key at most once at a time.
std::mutex makeKeyMutex;

// Key bytes that take the month and day digits of the date, and the digits' text positions.
constexpr size_t kDayKeyBytes[4] = {3, 11, 19, 27};
constexpr size_t kDateDigitPositions[4] = {5, 6, 8, 9};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Fills bytes from a text of exactly twice as many hex digits; false leaves them as they were.
template <size_t N>
bool parseHex(const std::string& text, std::array<unsigned char, N>& bytes) {
    if (text.size() != 2 * N) return false;
    // Parsed into a copy first, so a bad digit halfway through leaves the caller's bytes
    // untouched.
    std::array<unsigned char, N> parsed{};
    for (size_t i = 0; i < N; ++i) {
        int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // "2f" gives 2 << 4 | 15, which is 47.
        parsed[i] = static_cast<unsigned char>(high << 4 | low);
    }
    bytes = parsed;
    OPENSSL_cleanse(parsed.data(), N);
    return true;
}

std::string codeInfo(int result) { return "Code " + std::to_string(result); }

// The key of a text value of the settings; false when missing or malformed.
bool readKeySetting(std::array<unsigned char, 32>& key) {
    std::string text;
    bool found = readRegString(kLogCipherKeyValue, text) && parseHex(text, key);
    // Wiped on success and failure alike, since the text holds the key in readable form.
    OPENSSL_cleanse(text.data(), text.size());
    return found;
}

// A random key saved as the setting; false when no random bytes could be had.
bool makeKey(std::array<unsigned char, 32>& key) {
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return false;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : key) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    writeRegString(kLogCipherKeyValue, text);
    OPENSSL_cleanse(text.data(), text.size());
    return true;
}

}  // namespace

std::optional<LogCipherKey> readLogCipherKey(bool* made) {
    if (made) *made = false;
    LogCipherKey result;
    result.iv = kDefaultIv;
    openRegKey();
    std::string text;
    // A missing or malformed setting leaves the default in place, because parseHex writes only on
    // success.
    if (readRegString(kLogCipherIvValue, text)) parseHex(text, result.iv);
    OPENSSL_cleanse(text.data(), text.size());
    bool found = readKeySetting(result.key);
    if (!found) {
        // Asked only when the settings hold no usable key; a key found here is not written to the
        // settings.
        std::string installed = installKey(kLogCipherKeyValue);
        found = parseHex(installed, result.key);
        OPENSSL_cleanse(installed.data(), installed.size());
    }
    if (!found) {
        std::lock_guard lock(makeKeyMutex);
        // Another thread may have made it meanwhile.
        found = readKeySetting(result.key);
        if (!found && makeKey(result.key)) {
            found = true;
            if (made) *made = true;
        }
    }
    // Reached on every path after openRegKey, with or without a key.
    closeRegKey();
    if (!found) {
        OPENSSL_cleanse(&result, sizeof result);
        return std::nullopt;
    }
    return result;
}

LogCipherKey dayKey(const LogCipherKey& base, const std::string& date) {
    LogCipherKey result = base;
    for (size_t i = 0; i < 4; ++i) {
        size_t pos = kDateDigitPositions[i];
        // Month 03 and day 17 add 0, 3, 1 and 7 to key bytes 3, 11, 19 and 27. A missing or
        // non-digit character counts as 0.
        int digit = pos < date.size() && std::isdigit(static_cast<unsigned char>(date[pos])) ? date[pos] - '0' : 0;
        // The cast wraps the sum at 256, so a byte of 250 plus 9 becomes 3.
        result.key[kDayKeyBytes[i]] = static_cast<unsigned char>(result.key[kDayKeyBytes[i]] + digit);
    }
    return result;
}

LogCipher::~LogCipher() {
    OPENSSL_cleanse(key_.key.data(), key_.key.size());
    OPENSSL_cleanse(key_.iv.data(), key_.iv.size());
    if (context_) EVP_CIPHER_CTX_free(context_);
}

int LogCipher::init(const std::string& date, std::string& info) {
    std::optional<LogCipherKey> base = readLogCipherKey(&madeKey_);
    if (!base) {
        info = "No log cipher key";
        return -101011;
    }
    key_ = dayKey(*base, date);
    // From here on only key_ holds key bytes, and the destructor wipes it.
    OPENSSL_cleanse(&*base, sizeof *base);

    int added = EVP_add_cipher(EVP_aes_256_cbc());
    if (added != 1) {
        info = codeInfo(added);
        return -101001;
    }
    context_ = EVP_CIPHER_CTX_new();
    if (!context_) return -101002;
    return 0;
}

int LogCipher::encrypt(const std::string& text, std::string& out, std::string& info) {
    // Shorter text is refused before the cipher is touched; 32 characters, the least allowed,
    // encrypt to 48 bytes.
    if (text.size() < 32) return -101004;
    return transform(true, text, out, info);
}

int LogCipher::decrypt(const std::string& data, std::string& out, std::string& info) {
    if (data.size() < 32) return -101007;
    return transform(false, data, out, info);
}

int LogCipher::transform(bool encrypting, const std::string& in, std::string& out, std::string& info) {
    // The context is null until init has succeeded, so a call before that ends here.
    if (!context_) return -101003;
    int result =
        EVP_CipherInit_ex(context_, EVP_aes_256_cbc(), nullptr, key_.key.data(), key_.iv.data(), encrypting ? 1 : 0);
    if (result != 1) {
        info = codeInfo(result);
        return -101003;
    }
    // Padding adds 1 to 16 bytes when encrypting: 32 and 40 both become 48. The two strings must
    // be different objects, as this resize would change the input otherwise. After a failure the
    // content of out has no meaning.
    out.resize(in.size() + 16);
    auto* output = reinterpret_cast<unsigned char*>(out.data());
    int updateLength = 0, finalLength = 0;
    result = EVP_CipherUpdate(context_, output, &updateLength, reinterpret_cast<const unsigned char*>(in.data()),
                              static_cast<int>(in.size()));
    if (result != 1) {
        info = codeInfo(result);
        return encrypting ? -101005 : -101008;
    }
    // When encrypting, this writes the padded last block. When decrypting, it checks the padding
    // and fails if the data is not a multiple of 16 bytes long.
    result = EVP_CipherFinal_ex(context_, output + updateLength, &finalLength);
    if (result != 1) {
        info = codeInfo(result);
        return encrypting ? -101006 : -101009;
    }
    out.resize(static_cast<size_t>(updateLength + finalLength));
    return 0;
}

#pragma once
// The cipher of the event log: AES-256-CBC with PKCS#7 padding through OpenSSL's EVP
// interface. Every record is encrypted on its own with the same key and IV, so each record
// of a log file decrypts by itself.
//
// The key and IV come from two text values of the program's key, "Log cipher key" (64 hex
// digits, a secret setting) and "Log cipher IV" (32 hex digits). Without a usable key there,
// the install-time key file's "Log cipher key" is the key; without that either, a random key
// is made once and saved as the setting, so later runs and the tools that read the log files
// find it. A missing or malformed IV uses the built-in IV. The key of a day is that key with
// the day mixed in (dayKey), so every calendar day has a key of its own. Tools that read the
// log files use the same functions.

#include <array>
#include <optional>
#include <string>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

inline constexpr const char* kLogCipherKeyValue = "Log cipher key";
inline constexpr const char* kLogCipherIvValue = "Log cipher IV";

struct LogCipherKey {
    std::array<unsigned char, 32> key{};
    std::array<unsigned char, 16> iv{};
};

// The key and IV as above; made tells that the key was made now. Nothing when no key could be
// made (no random bytes).
std::optional<LogCipherKey> readLogCipherKey(bool* made = nullptr);
// The key and IV of the day named by date ("YYYY-MM-DD"): the month and day digits (text
// positions 5, 6, 8 and 9) are added to key bytes 3, 11, 19 and 27; the IV stays as it is.
LogCipherKey dayKey(const LogCipherKey& base, const std::string& date);

class LogCipher {
public:
    LogCipher() = default;
    // Wipes the key and IV.
    ~LogCipher();
    LogCipher(const LogCipher&) = delete;
    LogCipher& operator=(const LogCipher&) = delete;

    // Takes the day's key and IV from the settings and prepares OpenSSL. 0, or -101001 /
    // -101002 with info filled, or -101011 when there is no key.
    int init(const std::string& date, std::string& info);
    // True when init made the installation's key (none was set).
    bool madeKey() const { return madeKey_; }
    // 0 with the ciphertext in out; -101004 for a text shorter than 32 bytes, -101003,
    // -101005 or -101006 when OpenSSL fails (info "Code " and its result).
    int encrypt(const std::string& text, std::string& out, std::string& info);
    // 0 with the plain text in out; -101007 for data shorter than 32 bytes, -101003,
    // -101008 or -101009 when OpenSSL fails.
    int decrypt(const std::string& data, std::string& out, std::string& info);

private:
    // One pass of AES-256-CBC over the whole text, from a freshly initialised cipher.
    int transform(bool encrypting, const std::string& in, std::string& out, std::string& info);

    EVP_CIPHER_CTX* context_ = nullptr;
    LogCipherKey key_;
    bool madeKey_ = false;
};

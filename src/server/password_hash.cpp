/*
 * Turns a password into its stored text and checks a given password against such a text.
 * hashPassword draws a random salt, derives a digest and joins the parts as hex; verifyPassword
 * splits the text with parse, derives again with the salt and iterations found there and compares
 * the digests. No state is kept between calls, and a failure comes back as an empty string or
 * false.
 */
#include "server/password_hash.h"

#include "core/digests.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kPrefix = "pbkdf2-sha256$";
constexpr size_t kSaltSize = 16;
constexpr size_t kDigestSize = 32;

// An empty result means that the derivation failed; otherwise it holds kDigestSize bytes.
std::vector<unsigned char> derive(std::string_view password, const std::vector<unsigned char>& salt, int iterations) {
    std::vector<unsigned char> out(kDigestSize);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          out.data()) != 1)
        out.clear();
    return out;
}

bool fromHex(std::string_view hex, std::vector<unsigned char>& out) {
    // Two digits make one byte, so an odd count is refused. An empty text is refused too, so a
    // hash without a salt or digest does not parse.
    if (hex.size() % 2 != 0 || hex.empty()) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "a7" gives 10 * 16 + 7 = 167.
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

struct ParsedHash {
    int iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> digest;
};

bool parse(std::string_view stored, ParsedHash& out) {
    const std::string_view prefix(kPrefix);
    if (stored.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = stored.substr(prefix.size());
    size_t a = rest.find('$');
    if (a == std::string_view::npos) return false;
    size_t b = rest.find('$', a + 1);
    if (b == std::string_view::npos) return false;
    std::string iterations(rest.substr(0, a));
    char* end = nullptr;
    long n = std::strtol(iterations.c_str(), &end, 10);
    // *end must be the closing NUL, so "100000x" fails. The upper bound limits the work one stored
    // text can cause and keeps n within an int.
    if (iterations.empty() || *end != '\0' || n < 1 || n > 10000000) return false;
    out.iterations = static_cast<int>(n);
    // The salt may have any length, but the digest needs exactly 64 hex digits. A further '$'
    // would fall into the digest part and fail there as a non-hex character.
    return fromHex(rest.substr(a + 1, b - a - 1), out.salt) && fromHex(rest.substr(b + 1), out.digest) &&
           out.digest.size() == kDigestSize;
}

std::string hexOf(const std::vector<unsigned char>& bytes) {
    return toHexLower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::string hashPassword(std::string_view password, int iterations) {
    std::vector<unsigned char> salt(kSaltSize);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
    std::vector<unsigned char> digest = derive(password, salt, iterations);
    if (digest.empty()) return {};
    return std::string(kPrefix) + std::to_string(iterations) + "$" + hexOf(salt) + "$" + hexOf(digest);
}

bool isPasswordHash(std::string_view stored) {
    ParsedHash parsed;
    return parse(stored, parsed);
}

bool verifyPassword(std::string_view stored, std::string_view given) {
    ParsedHash parsed;
    if (!parse(stored, parsed)) return false;
    std::vector<unsigned char> digest = derive(given, parsed.salt, parsed.iterations);
    // After a failed derivation the sizes are 0 and 32, which gives false. CRYPTO_memcmp takes the
    // same time wherever the bytes differ.
    return digest.size() == parsed.digest.size() &&
           CRYPTO_memcmp(digest.data(), parsed.digest.data(), digest.size()) == 0;
}

/*
 * Checks the MD5 digests and the protected API signature against results the tested code has no
 * part in: fixed digests for MD5, and Python's hmac module for the signature. The one-shot md5Hex
 * and the incremental MD5 class are tested separately. The signature test cuts the result at its
 * dots, checks the form of each part, rebuilds the signed message from the first three parts and
 * has Python compute the HMAC to compare with the fourth.
 */
#include "core/digests.h"
#include "core/registry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(Digests, Md5GivesTheRfc1321Suite) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 62-byte and 80-byte inputs both need a second 64-byte block: padding adds at least 9
    // bytes, and 62 + 9 = 71.
    for (const Case& c : cases) EXPECT_EQ(md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, DigestsInPiecesAndRefusesMisuse) {
    struct Case {
        const char* text;
        const char* hex;
    };
    static const Case cases[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                                 {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                                 {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"}};
    for (const Case& c : cases) {
        MD5 whole;
        whole.update(c.text);
        whole.finalize();
        EXPECT_EQ(whole.hex_digest(), c.hex);
        EXPECT_EQ(whole.raw_digest().size(), 16u);
    }
    MD5 pieces;
    pieces.update("message ");
    pieces.update("digest");
    EXPECT_EQ(pieces.hex_digest(), "") << "no digest before finalize";
    pieces.finalize();
    // Feeding more data after finalize must not change the digest already computed.
    pieces.update("more");  // refused
    pieces.finalize();      // refused
    EXPECT_EQ(pieces.hex_digest(), "f96b697d7cb7938d525a2f31aaf161d0");
}

// getline gives no part for an empty tail, so "a.b." yields two parts. A signature without its
// HMAC would have three parts, not four.
std::vector<std::string> splitAtDots(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, '.')) parts.push_back(part);
    return parts;
}

// HMAC-SHA1 as an independent implementation computes it.
std::string pythonHmacSha1(const std::string& key, const std::string& message) {
    // The shell splits this command and the arguments are unquoted, so key and message must be
    // free of spaces and shell characters. The callers pass letters, digits and dots.
    std::string command = qvtest::systemPython() +
                          " -c 'import hmac,hashlib,sys; print(hmac.new(sys.argv[1].encode(), sys.argv[2].encode(), "
                          "hashlib.sha1).hexdigest())' " +
                          key + " " + message;
    FILE* p = ::popen(command.c_str(), "r");
    // The empty result cannot equal a 40-digit HMAC, so the comparison fails when Python cannot be
    // started.
    if (!p) return {};
    char line[128] = {};
    std::fgets(line, sizeof line, p);
    ::pclose(p);
    std::string out(line);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool allOf(const std::string& text, int (*test)(int)) {
    // The unsigned char keeps bytes above 127 from reaching the test as negative values, for which
    // isdigit and islower are undefined. An empty text passes, so callers check the length too.
    for (unsigned char c : text)
        if (!test(c)) return false;
    return true;
}

TEST(Digests, SignatureIsKeyIdTimeLettersAndHmac) {
    const std::string productionKey = "Prod0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
    const std::string testKey = "Test0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";

    struct Case {
        const char* keyId;
        std::string key;
    } cases[] = {{"3", productionKey}, {"2", testKey}};
    for (const Case& c : cases) {
        // The clock is read before and after the call, so the signature's time must lie between
        // the two readings.
        std::time_t before = std::time(nullptr);
        std::string signature = protectedApiSignature(c.keyId, c.key);
        std::vector<std::string> parts = splitAtDots(signature);
        ASSERT_EQ(parts.size(), 4u) << signature;
        EXPECT_EQ(parts[0], c.keyId);
        // Has to be an ASSERT: std::stoll below throws on text that is not a number.
        ASSERT_TRUE(!parts[1].empty() && allOf(parts[1], isdigit)) << signature;
        EXPECT_GE(std::stoll(parts[1]), before);
        EXPECT_LE(std::stoll(parts[1]), std::time(nullptr));
        EXPECT_EQ(parts[2].size(), 8u);
        EXPECT_TRUE(allOf(parts[2], islower)) << signature;
        EXPECT_EQ(parts[3].size(), 40u);
        EXPECT_TRUE(allOf(parts[3], [](int c) -> int { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }));
        // The signed message keeps the dot after the letters, as in "3.<seconds>.<letters>.".
        std::string message = parts[0] + "." + parts[1] + "." + parts[2] + ".";
        EXPECT_EQ(parts[3], pythonHmacSha1(c.key, message)) << signature;
    }
    // The letters are random, not drawn from the time.
    EXPECT_NE(protectedApiSignature("3", productionKey), protectedApiSignature("3", productionKey));
}

TEST(Digests, NoSignatureWithoutAKey) {
    EXPECT_EQ(protectedApiSignature("3", ""), "");
}

}  // namespace

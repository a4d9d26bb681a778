/*
 * Checks base64_encode and base64_decode against known pairs and against each other. Encoding is
 * strict, with padding, while decoding takes whatever leading part it can read and reports no
 * error. The last test runs both over a text of several megabytes.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    static const Case cases[] = {{"", ""},
                                 {"f", "Zg=="},
                                 {"fo", "Zm8="},
                                 {"foo", "Zm9v"},
                                 {"foob", "Zm9vYg=="},
                                 {"fooba", "Zm9vYmE="},
                                 {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        EXPECT_EQ(base64_encode(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
    }
    // Every byte value once, NUL included; 256 bytes leave one over after 85 groups of three, so
    // the padded end is covered too.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(base64_decode(base64_encode(all)), all);
    // Decoding stops at the first character outside the alphabet.
    EXPECT_EQ(base64_decode("QUJD"), "ABC");
    EXPECT_EQ(base64_decode("QUJD\r\nQUJD"), "ABC");
    // Padding ends the text as well: the second group after "Zm8=" is not read.
    EXPECT_EQ(base64_decode("Zm8=Zm9v"), "fo");
}

TEST(Base64, DecodingIsLenient) {
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    };
    // "Zh==" differs from "Zg==" only in the four bits left after the first byte, so both give
    // "f". The NUL case passes the length 9, since a plain literal would end at the NUL.
    static const Case cases[] = {
        {"padding left out, one byte", "Zg", "f"},
        {"padding left out, two bytes", "Zm8", "fo"},
        {"a lone last character gives no byte", "Zm9vY", "foo"},
        {"bits beyond the last whole byte are ignored", "Zh==", "f"},
        {"more padding than needed", "QUJD====", "ABC"},
        {"stops at a blank", "QUJD QUJD", "ABC"},
        {"a leading blank gives nothing", " QUJD", ""},
        {"stops at the URL-safe alphabet", "QUJD-_", "ABC"},
        {"stops at a byte above 0x7F", "Zm9v\xFFQUJD", "foo"},
        {"stops at NUL", std::string("Zm9v\0QUJD", 9), "foo"},
        {"only padding", "==", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.name;
}

TEST(Base64, LongTextsGoAndComeBack) {
    // Longer than one piece of work in either direction.
    std::string bytes(3 * 1024 * 1024 + 4, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes, so a block put in the
    // wrong place shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    std::string text = base64_encode(bytes);
    // Each started group of three bytes takes four characters: 3145732 bytes make 1048578 groups
    // and 4194312 characters.
    ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    // The length is one more than a multiple of three, so the last group is two characters and two
    // padding signs.
    EXPECT_EQ(text.substr(text.size() - 4, 4).find('='), 2u);
    EXPECT_EQ(base64_decode(text), bytes);
}

}  // namespace

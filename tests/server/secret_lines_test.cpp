// The secrets of a race's text files stay on the server: the lines that hold them are left
// out of what a client gets, every other line stays as it was.

#include "server/secret_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(SecretLines, OnlyTheLinesHoldingASecretAreLeftOut) {
    struct Case {
        const char* name;
        const char* text;
        const char* sent;
    };
    static const Case cases[] = {
        {"the rules' text-message key", "RACE NAME  Spring\r\nSMS API KEY         K-1\r\nSMS FROM PHONE 555\r\n",
         "RACE NAME  Spring\r\nSMS FROM PHONE 555\r\n"},
        {"lower case, indented, with '=' or ':'", "  email password=pw\nEmail ApiKey: k\nEMAIL SERVER s\n",
         "EMAIL SERVER s\n"},
        {"a value naming a setting", "EMAIL PASSWORD setting:Mail password\r\n",
         "EMAIL PASSWORD setting:Mail password\r\n"},
        {"a longer keyword is another keyword", "EMAIL PASSWORDS x\r\nSMS API KEYRING y\r\n",
         "EMAIL PASSWORDS x\r\nSMS API KEYRING y\r\n"},
        {"the last line without its end", "A\r\nSMS API KEY k", "A\r\n"},
        {"a keyword alone", "EMAIL PASSWORD\r\nB\r\n", "B\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withoutSecretLines(c.text), c.sent);
    }
}

}  // namespace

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
        {"every listing statement that carries a secret", "FTP                 host\r\nFTP PASSWORD        pw\r\nFTP USER  u\r\n",
         "FTP                 host\r\nFTP USER  u\r\n"},
        {"a field that is only named like one", "FIELD               Password\r\n", "FIELD               Password\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withoutSecretLines(c.text), c.sent);
    }
}

// A file sent back gets the server's secret lines again where they stood.
TEST(SecretLines, ASentBackFileGetsTheSecretLinesBackWhereTheyStood) {
    struct Case {
        const char* name;
        const char* sent;
        const char* stored;
        const char* kept;
    };
    static const Case cases[] = {
        {"after the same one of repeated lines", "A\n\nB\n\nC\n", "A\n\nB\n\nSMS API KEY k\nC\n",
         "A\n\nB\n\nSMS API KEY k\nC\n"},
        {"two secrets in a row", "A\r\nB\r\n", "A\r\nEMAIL PASSWORD p\r\nEMAIL APIKEY k\r\nB\r\n",
         "A\r\nEMAIL PASSWORD p\r\nEMAIL APIKEY k\r\nB\r\n"},
        {"one typed, the other put back", "A\r\nEMAIL PASSWORD new\r\n",
         "A\r\nEMAIL PASSWORD p\r\nEMAIL APIKEY k\r\n", "A\r\nEMAIL PASSWORD new\r\nEMAIL APIKEY k\r\n"},
        {"an empty file sent", "", "SMS API KEY k\r\n", "SMS API KEY k\r\n"},
        {"the FTP password", "FTP                 h\r\nFTP PUT  ~r.txt\r\n",
         "FTP                 h\r\nFTP PASSWORD        pw\r\nFTP PUT  ~r.txt\r\n",
         "FTP                 h\r\nFTP PASSWORD        pw\r\nFTP PUT  ~r.txt\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withSecretLinesOf(c.sent, c.stored), c.kept);
    }
}

}  // namespace

// The log-on replies as the workstation reads them, the refusal forms both ends read, and the
// workstation's command line.

#include "client/core/client_command_line.h"
#include "core/protocol/logon_replies.h"

#include <gtest/gtest.h>

namespace {

using protocol::HelloReply;

// A mark word counts only when it stands alone or is followed by its separator. Anything else is
// taken as the name of the open database, which is why the table ends with names that merely begin
// like a mark.
TEST(LogonReplies, TheAnswerToHelloIsToldByItsForm) {
    struct Case {
        const char* reply;
        HelloReply::Kind kind;
        const char* text;
    };
    static const Case cases[] = {
        {"LogonRequired", HelloReply::Kind::LogonRequired, ""},
        {"NAK", HelloReply::Kind::Refused, ""},
        {"NAK|no logons from there", HelloReply::Kind::Refused, "no logons from there"},
        {"ERROR: 9.1.0.0", HelloReply::Kind::OtherVersion, "9.1.0.0"},
        {"ERROR", HelloReply::Kind::OtherVersion, ""},
        {"RUN5K", HelloReply::Kind::DatabaseName, "RUN5K"},
        // A name of 23 characters fits whole; a longer one is cut there, a control character ends it.
        {"ABCDEFGHIJKLMNOPQRSTUVW", HelloReply::Kind::DatabaseName, "ABCDEFGHIJKLMNOPQRSTUVW"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", HelloReply::Kind::DatabaseName, "ABCDEFGHIJKLMNOPQRSTUVW"},
        {"RUN5K\r\nmore", HelloReply::Kind::DatabaseName, "RUN5K"},
        {"LogonRequiredX", HelloReply::Kind::DatabaseName, "LogonRequiredX"},
        {"NAKED", HelloReply::Kind::DatabaseName, "NAKED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        HelloReply r = protocol::parseHelloReply(c.reply);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text, c.text);
    }
}

// A refusal may carry its message after a bar or a colon, and nakMessage drops whichever it finds.
// "NAKED" has neither after the mark, so it is no refusal.
TEST(LogonReplies, RefusalsAreReadInBothForms) {
    EXPECT_TRUE(protocol::isNak("NAK"));
    EXPECT_EQ(protocol::nakMessage("NAK|Bad field"), "Bad field");
    EXPECT_EQ(protocol::nakMessage("NAK:Bib 12 is taken"), "Bib 12 is taken");
    EXPECT_FALSE(protocol::isNak("NAKED"));
    EXPECT_FALSE(protocol::isNak("ACK"));
}

TEST(LogonReplies, TheRoleComesOnlyWhole) {
    EXPECT_EQ(protocol::parseRoleReply("Role|Desk"), "Desk");
    // Twenty characters come in and the first fifteen are kept.
    EXPECT_EQ(protocol::parseRoleReply("Role|VeryLongRoleName1234"), "VeryLongRoleNam");
    EXPECT_EQ(protocol::parseRoleReply("Role|"), std::nullopt);
    EXPECT_EQ(protocol::parseRoleReply("Role"), std::nullopt);
    EXPECT_EQ(protocol::parseRoleReply("NAK"), std::nullopt);
    // A control character makes the role no answer at all, while in the Hello reply it just ends
    // the name.
    EXPECT_EQ(protocol::parseRoleReply(std::string("Role|De\nsk")), std::nullopt);

    protocol::RoleRecord desk = protocol::RoleRecord::withoutRights("Desk");
    desk.browse = {0, 1, 1, 0};
    auto bytes = protocol::packRoleRecord(desk);
    const std::string whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(protocol::parseRoleRecord(whole), desk);
    // The length must match exactly: 33 bytes are too few, and one byte past the whole is too
    // many.
    EXPECT_EQ(protocol::parseRoleRecord(whole.substr(0, 33)), std::nullopt);
    EXPECT_EQ(protocol::parseRoleRecord(whole + "X"), std::nullopt);
    // A name without its terminator is cut to 15 characters.
    std::string unterminated = whole;
    // The name takes the first 16 bytes, so sixteen letters leave no zero byte and the P is
    // dropped.
    unterminated.replace(0, 16, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(protocol::parseRoleRecord(unterminated)->name, "ABCDEFGHIJKLMNO");
}

TEST(ClientCommandLine, OptionsMatchInAnyCaseAndTheRestIsIgnored) {
    // Only words with a slash are options, so the later "-address=bad" must not replace the
    // address. The login is cut to 15 characters.
    ClientCommandLine cl = parseClientCommandLine(
        {"/ADDRESS=10.0.0.5", "/Port=5000", "/login=desk1-with-a-long-name", "/startup=Awards.lst",
         "race.frm", "-address=bad", "/unknown=1"});
    EXPECT_EQ(cl.address, "10.0.0.5");
    EXPECT_EQ(cl.port, 5000);
    EXPECT_EQ(cl.login, "desk1-with-a-lo");
    EXPECT_EQ(cl.startupListing, "Awards.lst");

    struct Case {
        const char* text;
        int port;
    };
    // Digits are read up to the first other character, after leading blanks. Zero means no usable
    // port, so 70000, above the highest port 65535, and -1 both give 0.
    static const Case ports[] = {{"5000", 5000}, {"5000x", 5000}, {"x5000", 0}, {"0", 0}, {"", 0},
                                 {"70000", 0},   {"-1", 0},       {" 81", 81}};
    for (const Case& c : ports) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(leadingPortNumber(c.text), c.port);
    }
}

}  // namespace

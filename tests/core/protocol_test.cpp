// The shared forms of the client/server protocol: fields of a message (missing versus empty,
// whole numbers), little-endian integers and the 34-byte role record.

#include "core/protocol/role_record.h"
#include "core/protocol/tcp_message.h"
#include "core/protocol/wire_ints.h"

#include <gtest/gtest.h>

namespace {

using protocol::TcpMessage;

// Each case reads one field three ways. A field past the end is nullopt, while an empty one
// between bars is an empty string. number() gives 0 without digits, stops at the first non-digit
// and holds at INT_MAX; strictNumber() gives nothing in those cases.
TEST(TcpMessage, FieldsAreMissingOrEmptyAndNumbersAreWhole) {
    struct Case {
        const char* name;
        const char* text;
        // Index 0 is the command, so the first argument is field 1.
        size_t index;
        std::optional<std::string> field;
        int number;
        std::optional<int> strict;
    };
    static const Case cases[] = {
        {"command alone", "GetN_records", 1, std::nullopt, 0, std::nullopt},
        {"empty between bars", "put_db|12||", 2, "", 0, std::nullopt},
        {"number", "ReadRec|42", 1, "42", 42, 42},
        {"blanks and sign", "ReadRec| -7 ", 1, " -7 ", -7, -7},
        {"digits then text", "ReadRec|5ReadRec", 1, "5ReadRec", 5, std::nullopt},
        {"beyond int", "ReadRec|99999999999", 1, "99999999999", INT_MAX, std::nullopt},
        {"no digits", "ReadRec|x", 1, "x", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        TcpMessage m(c.text);
        EXPECT_EQ(m.field(c.index), c.field) << c.name;
        EXPECT_EQ(m.number(c.index), c.number) << c.name;
        EXPECT_EQ(m.strictNumber(c.index), c.strict) << c.name;
    }
    // Two requests run together show as fields the request does not take.
    EXPECT_FALSE(TcpMessage("ReadRec|5ReadRec|6").endsAfter(2));
    // The command, a.lst and 10 are the three fields; the bar after them opens no fourth.
    EXPECT_TRUE(TcpMessage("sendFile|a.lst|10|").endsAfter(3)) << "a trailing separator is no field";
    EXPECT_EQ(TcpMessage("Logon|bob|pw|end").command(), "Logon");
    EXPECT_EQ(protocol::buildMessage({"Results", "5K", "getFin", "3"}), "Results|5K|getFin|3");
}

TEST(WireInts, LittleEndianTwosComplement) {
    EXPECT_EQ(protocol::intBytes(1), std::string("\x01\x00\x00\x00", 4));
    // -2 is 0xFFFFFFFE, and its lowest byte goes first.
    EXPECT_EQ(protocol::intBytes(-2), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(protocol::intBytes(0x01020304), std::string("\x04\x03\x02\x01", 4));
    std::string bytes = protocol::intArrayBytes(std::vector<int>{7, -1, 1000});
    EXPECT_EQ(protocol::readIntArray(bytes.data(), 3), (std::vector<int>{7, -1, 1000}));
}

// The layout is 16 bytes of name, four groups of four flags and two single flags: 16 + 16 + 2 =
// 34.
TEST(RoleRecordWire, ThirtyFourBytesInTheirPlaces) {
    protocol::RoleRecord role("Registration");
    role.enter = {1, 1, 1, 0};
    role.browse = {0, 1, 0, 0};
    role.results = {0, 0, 0, 0};
    role.listings = {0, 1, 1, 0};
    role.init_timers = 0;
    role.init_results = 1;
    role.typeKeys = 1;  // never on the wire
    auto bytes = protocol::packRoleRecord(role);
    ASSERT_EQ(bytes.size(), 34u);
    // Twelve letters and the terminator fill bytes 0 to 12; the rest of the name field, bytes 13
    // to 15, must be zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 13), std::string("Registration\0", 13));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 16), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()),
              (std::vector<uint8_t>{1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1}));
    protocol::RoleRecord back = protocol::unpackRoleRecord(bytes.data());
    // The unpacked record has typeKeys at 0, so the original is brought to the same value before
    // the two are compared.
    role.typeKeys = 0;
    EXPECT_EQ(back, role);
    // A name longer than 15 characters keeps its terminator.
    auto longName = protocol::packRoleRecord(protocol::RoleRecord("ABCDEFGHIJKLMNOPQRS"));
    // Of the 19 letters 15 are kept, A to O, and byte 15 stays zero so that the name ends inside
    // its field.
    EXPECT_EQ(longName[15], 0);
    EXPECT_EQ(protocol::unpackRoleRecord(longName.data()).name, "ABCDEFGHIJKLMNO");
}

}  // namespace

// The print-control record: its defaults, its packed block of the client link, and copies.

#include "listing/prt_ctl.h"
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Puts four bytes together least significant first, so the expected numbers do not depend on the
// byte order of the machine. The top byte becomes uint32_t before its shift, because as a promoted
// int a byte of 0x80 or more would run into the sign bit.
int32_t int32At(const std::array<uint8_t, kPrtCtlBlockSize>& b, size_t offset) {
    return static_cast<int32_t>(b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 |
                                static_cast<uint32_t>(b[offset + 3]) << 24);
}

TEST(PrtCtl, NewRecordHoldsItsDefaults) {
    PrtCtl r;
    EXPECT_EQ(r.copies, 1);
    EXPECT_EQ(r.orientation, 0);
    EXPECT_EQ(r.pitch, 10);
    EXPECT_EQ(r.fontSize, 0);
    EXPECT_EQ(r.linesPerInch, 6.0);
    EXPECT_EQ(r.pageLength, 66);
    EXPECT_EQ(r.barCodeIndent, 2);
    EXPECT_TRUE(r.print);
    EXPECT_FALSE(r.json || r.csv || r.pdf || r.text || r.html || r.xml);
    for (int f : r.smsFields) EXPECT_EQ(f, 0);
}

TEST(PrtCtl, PackedBlockPutsEachValueAtItsOffsetLittleEndian) {
    PrtCtl r;
    r.fontName = "Courier New";
    r.listingName = "Overall.lst";
    r.destination = "C/RESULTS.TXT";
    r.copies = 3;
    r.orientation = 1;
    r.linesPerInch = 8.5;
    // Four different bytes show a wrong byte order at once: the low byte 0x04 must stand at 1129
    // and the high byte 0x01 at 1132.
    r.pageLength = 0x01020304;
    r.csv = true;
    r.comPort = 7;
    r.smsFields[0] = 12;
    r.smsFields[19] = 99;
    r.externalReportTo = 13;
    r.recordLimit = 1000000;
    r.emailPassword = "secret";  // texts held by reference are not sent
    auto b = packPrtCtl(r);
    ASSERT_EQ(b.size(), 1388u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), "Courier New");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 32), "Overall.lst");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 544), "C/RESULTS.TXT");
    EXPECT_EQ(int32At(b, 1108), 10);
    EXPECT_EQ(int32At(b, 1113), 3);
    EXPECT_EQ(int32At(b, 1117), 1);
    // 1121 is not a multiple of 8, so the value is copied out; reading through a cast pointer
    // would be a misaligned access.
    double lpi;
    std::memcpy(&lpi, b.data() + 1121, 8);
    EXPECT_EQ(lpi, 8.5);
    EXPECT_EQ(b[1129], 0x04);
    EXPECT_EQ(b[1132], 0x01);
    EXPECT_EQ(b[1153], 1);  // csv
    EXPECT_EQ(b[1156], 1);  // print
    EXPECT_EQ(int32At(b, 1174), 7);
    EXPECT_EQ(int32At(b, 1195), 12);
    // Element 19 lies 19 * 4 = 76 bytes after element 0.
    EXPECT_EQ(int32At(b, 1195 + 76), 99);
    EXPECT_EQ(int32At(b, 1360), 13);
    EXPECT_EQ(int32At(b, 1384), 1000000);
    // The explicit length makes the search cover the whole block; a plain C string would end at
    // the first zero byte, behind the font name.
    std::string bytes(reinterpret_cast<const char*>(b.data()), b.size());
    EXPECT_EQ(bytes.find("secret"), std::string::npos);

    PrtCtl back;
    // Set before unpacking, to show that unpackPrtCtl leaves alone what the block does not carry.
    back.emailServer = "kept";
    unpackPrtCtl(b.data(), back);
    EXPECT_EQ(back.fontName, "Courier New");
    EXPECT_EQ(back.destination, "C/RESULTS.TXT");
    EXPECT_EQ(back.linesPerInch, 8.5);
    EXPECT_EQ(back.pageLength, 0x01020304);
    EXPECT_TRUE(back.csv);
    EXPECT_EQ(back.smsFields[19], 99);
    EXPECT_EQ(back.recordLimit, 1000000);
    EXPECT_EQ(back.emailServer, "kept") << "local members of the receiver stay";
}

TEST(PrtCtl, CopyHasItsOwnListsAndNoConnection) {
    PrtCtl r;
    r.emailTo = {"a@example.com"};
    r.emailCc = {"b@example.com"};
    r.tcpDestination = std::make_unique<platform::TcpSocket>();
    PrtCtl copy(r);
    EXPECT_EQ(copy.emailTo, r.emailTo);
    EXPECT_EQ(copy.emailCc, r.emailCc);
    EXPECT_EQ(copy.tcpDestination, nullptr);
    // Growing the copy's list must leave the original at one address, which shared lists would
    // not.
    copy.emailTo.push_back("c@example.com");
    EXPECT_EQ(r.emailTo.size(), 1u);
}

}  // namespace

// The device decoders fed bytes without a row or a transport: the reads and answers they
// return, however the bytes are split into blocks, and where they rest between records; the
// byte-coded families, then the line families and the chip frames.

#include "timing/device_table.h"
#include "timing/chip_read_routing.h"
#include "timing/device_decoder.h"
#include "timing/winning_time.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kind = DeviceRead::Kind;

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

DeviceRead timeRead(int time, int event, bool select = false) {
    DeviceRead r;
    r.time = time;
    r.event = event;
    r.select = select;
    return r;
}

DeviceRead timeRead(int time, int event, bool select, bool orEvent) {
    DeviceRead r = timeRead(time, event, select);
    r.orEvent = orEvent;
    return r;
}

DeviceRead textRead(Kind kind, const std::string& text, int event = 0, bool select = false, bool orEvent = false) {
    DeviceRead r;
    r.kind = kind;
    r.text = text;
    r.event = event;
    r.select = select;
    r.orEvent = orEvent;
    return r;
}

std::string describe(const std::vector<DeviceRead>& reads) {
    std::string text;
    for (const DeviceRead& r : reads) {
        text += "{kind " + std::to_string(static_cast<int>(r.kind)) + " time " + std::to_string(r.time) + " event " +
                std::to_string(r.event) + (r.select ? " select" : "") + (r.orEvent ? " orEvent" : "") + " route " +
                std::to_string(static_cast<int>(r.route)) + (r.filtered ? " filtered" : "") +
                (r.located ? " at " + r.location + "/" + r.connectionName : "") + " text ";
        for (unsigned char c : r.text) text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
        text += "} ";
    }
    return text;
}

// A Winning Time frame from box A1 of one chip record, with its check byte (or a wrong one).
std::string winningTimeFrame(const unsigned char record[16], bool goodCheck = true) {
    std::string body = "A117R" + std::string(reinterpret_cast<const char*>(record), 16) + "\x03";
    unsigned char check = 0;
    for (char c : body) check ^= static_cast<unsigned char>(c);
    return "\x01" + body + static_cast<char>(goodCheck ? check : check ^ 0x55);
}

std::string winningTimeText(const unsigned char record[16]) {
    char text[kWtChipTextLength + 1];
    formatWtChipRecord(record, text);
    return text;
}

std::string nk2000Transfer(const std::string& groups) {
    std::string transfer = groups;
    while (transfer.size() < kNkTransferBytes) transfer += bytes({0x7F, 0, 0, 0});
    return transfer;
}

const unsigned char kChipRecord[16] = {12, 34, 56, 7, 'A', '1', 0xAB, 0xCD, 1, 2, 3, 4, 5, 6, 7, 8};

struct DecoderCase {
    const char* name;
    int device;
    int rowEvent;
    int chipMode;
    std::string data;
    std::vector<DeviceRead> reads;
};

const std::vector<DecoderCase>& decoderCases() {
    static const std::vector<DecoderCase> cases = {
        {"TimeTech time of event 3, then a record of no event", DEV_TIMETECH, 0, 0,
         bytes({0xA3, 0x12, 0x34, 0x56, 0x78, 0xA0, 1, 2, 3, 4}), {timeRead(4529678, 3)}},
        {"TimeTech select time goes to the select event and the event", DEV_TIMETECH, 0, 0,
         bytes({0xB2, 0x12, 0x34, 0x56, 0x78}), {timeRead(4529678, 2, true), timeRead(4529678, 2)}},
        {"TimeTech X select time goes to the select event only", DEV_TIMETECH_X, 0, 0,
         bytes({0xB2, 0x12, 0x34, 0x56, 0x78}), {timeRead(4529678, 2, true)}},
        {"the row's event wins over the record's", DEV_TIMETECH, 4, 0, bytes({0xA3, 0x12, 0x34, 0x56, 0x78}),
         {timeRead(4529678, 4)}},
        {"TimeTech X five-digit bib", DEV_TIMETECH_X, 0, 0, bytes({0xC2, 0x00, 0x01, 0x20}),
         {textRead(Kind::Bib, "00012", 2, true, true)}},
        {"TimeTech Select four-digit bib of no event goes to event 1", DEV_TIMETECH_SELECT, 0, 0,
         bytes({0xC0, 0x00, 0x12}), {textRead(Kind::Bib, "0012", 1, true, true)}},
        {"a header byte ends a record cut short", DEV_PUSH_BUTTON, 0, 0,
         bytes({0xA1, 0x12, 0x34, 0xA1, 0x12, 0x34, 0x56, 0x78}), {timeRead(4529678, 1)}},
        {"Ultrak time, bib and event after a record of another type", DEV_ULTRAK, 0, 0,
         bytes({0x07, 0x06, 0x00, 0x10, 0x32, 0x54, 0x76, 0x08, 0x10, 0x22}),
         {timeRead(4529678, 2), timeRead(4529678, 2, true), textRead(Kind::Bib, "0012", 2, true)}},
        {"Ultrak without bib", DEV_ULTRAK, 0, 0, bytes({0x06, 0x00, 0x10, 0x32, 0x54, 0x76, 0xD8, 0xDD, 0x2D}),
         {timeRead(4529678, 2)}},
        {"Winning Time frame is stored and acknowledged", DEV_WINNING_TIME, 2, 0, winningTimeFrame(kChipRecord),
         {textRead(Kind::ChipText, winningTimeText(kChipRecord), 2), textRead(Kind::Reply, wtControlFrame(0, kACK))}},
        {"Winning Time on a serial line is polled again", DEV_WINNING_TIME, 0, kChipModeWinningTimeSerial,
         winningTimeFrame(kChipRecord),
         {textRead(Kind::ChipText, winningTimeText(kChipRecord)), textRead(Kind::Reply, wtControlFrame(0, kACK)),
          textRead(Kind::Reply, wtControlFrame(0, kENQ))}},
        {"Winning Time frame with a wrong check byte is asked again", DEV_WINNING_TIME, 0, 0,
         winningTimeFrame(kChipRecord, false), {textRead(Kind::Reply, wtControlFrame(0, kNAK))}},
        {"NK 2000 XC transfer is stored at its end, by record", DEV_NK2000XC, 0, 0,
         nk2000Transfer(bytes({0xFF, 0, 0, 0, 0, 0x45, 0x1E, 0x0E, 0xFF, 0, 0, 0, 0, 0x00, 0x30, 0x39})),
         {timeRead(4529678, 1), timeRead(12345, 2)}},
    };
    return cases;
}

std::vector<DeviceRead> decodeInBlocks(const DecoderCase& c, size_t block) {
    std::unique_ptr<DeviceDecoder> decoder = makeDeviceDecoder(c.device);
    EXPECT_NE(decoder, nullptr);
    std::vector<DeviceRead> reads;
    if (!decoder) return reads;
    const DecoderRow row{c.device, c.rowEvent, c.chipMode};
    for (size_t at = 0; at < c.data.size(); at += block) {
        const int count = static_cast<int>(std::min(block, c.data.size() - at));
        const int restAt = decoder->decode(row, c.data.data() + at, count, reads);
        EXPECT_GE(restAt, -1);
        EXPECT_LE(restAt, count);
    }
    EXPECT_TRUE(decoder->resting()) << "the decoder holds part of a record after the last one";
    return reads;
}

TEST(ByteDecoders, ReturnTheReadsAndAnswersOfTheirBytesHoweverTheyAreSplitTable) {
    for (const DecoderCase& c : decoderCases()) {
        SCOPED_TRACE(c.name);
        for (size_t block : {c.data.size(), size_t{1}, size_t{3}, size_t{7}}) {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            std::vector<DeviceRead> reads = decodeInBlocks(c, block);
            EXPECT_EQ(reads, c.reads) << describe(reads);
        }
    }
}

TEST(ByteDecoders, RestBetweenRecordsOnly) {
    struct RestCase {
        const char* name;
        int device;
        std::string data;
        int restAt;
    };
    const RestCase cases[] = {
        {"TimeTech record, then half of one", DEV_TIMETECH, bytes({0xA1, 0x12, 0x34, 0x56, 0x78, 0xA1, 0x12}), 5},
        {"Ultrak record cut in its middle", DEV_ULTRAK, bytes({0x06, 0x00, 0x10, 0x32}), -1},
        {"Winning Time frame without its check byte", DEV_WINNING_TIME,
         winningTimeFrame(kChipRecord).substr(0, 23), -1},
        {"NK 2000 XC transfer begun", DEV_NK2000XC, bytes({0xFF, 0, 0, 0}), -1},
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DeviceDecoder> decoder = makeDeviceDecoder(c.device);
        ASSERT_NE(decoder, nullptr);
        std::vector<DeviceRead> reads;
        EXPECT_EQ(decoder->decode(DecoderRow{c.device, 0, 0}, c.data.data(), static_cast<int>(c.data.size()), reads),
                  c.restAt);
        EXPECT_FALSE(decoder->resting());
    }
}

TEST(ByteDecoders, AnAskedNk2000TransferSaysWhenItEnds) {
    std::unique_ptr<DeviceDecoder> decoder = makeDeviceDecoder(DEV_NK2000XC);
    ASSERT_NE(decoder, nullptr);
    const DecoderRow row{DEV_NK2000XC, 0, 0};
    std::vector<DeviceRead> reads;
    // A transfer half read is forgotten when the row asks for a fresh one.
    const std::string stale = bytes({0xFF, 0, 0, 0, 0, 0, 0, 9});
    (void)decoder->decode(row, stale.data(), static_cast<int>(stale.size()), reads);
    decoder->transferAsked();
    const std::string transfer = nk2000Transfer(bytes({0xFF, 0, 0, 0, 0, 0, 0, 7}));
    EXPECT_EQ(decoder->decode(row, transfer.data(), static_cast<int>(transfer.size()), reads), kNkTransferBytes);
    EXPECT_EQ(reads, (std::vector<DeviceRead>{timeRead(7, 1), textRead(Kind::TransferDone, "")})) << describe(reads);
}

// A chip-type line as the line decoders return it.
DeviceRead chipRead(const std::string& text, int event = 0, DeviceRead::Route route = DeviceRead::Route::Row,
                    bool filtered = false) {
    DeviceRead r = textRead(Kind::ChipText, text, event);
    r.route = route;
    r.filtered = filtered;
    return r;
}

DeviceRead locatedChipRead(const std::string& text, DeviceRead::Route route = DeviceRead::Route::Row) {
    DeviceRead r = chipRead(text, 0, route);
    r.located = true;
    r.location = "Finish";
    r.connectionName = "CONN42";
    return r;
}

std::string withParity(const std::string& text) {
    std::string out;
    for (char c : text) out += static_cast<char>(c | 0x80);
    return out;
}

constexpr const char* kChipLine = "C12    12:34:56.789010200030000";

TEST(LineDecoders, ReturnTheReadsOfTheirLinesHoweverTheyAreSplitTable) {
    using Route = DeviceRead::Route;
    struct LineCase {
        const char* name;
        int device;
        int rowEvent;
        int chipMode;
        bool eventFromTimer;
        std::string data;
        std::vector<DeviceRead> reads;
    };
    const LineCase cases[] = {
        {"727 with blank columns", DEV_CHRONOMIX_727, 0, 0, false, " 2 12 345  : 2:03.45\r", {timeRead(12345, 2)}},
        {"ALGE S4 time goes to the row's event", DEV_ALGE_S4, 2, 0, false, "12345678912:34:56.789\r",
         {timeRead(4529679, 2)}},
        {"ALGE Comet", DEV_ALGE_COMET, 2, 0, false, "ABCxy  Z12:34:56.789\r", {timeRead(4529679, 2)}},
        {"ALGE Timy bib and time, then a time", DEV_ALGE_TIMY, 0, 0, false, "12 C2M 12:34:56.789\rC2M 12:34:56.789\r",
         {timeRead(4529679, 2, true, true), textRead(Kind::Bib, "12", 2, true, true), timeRead(4529679, 2)}},
        {"Heuer 520", DEV_HEUER_520, 0, 0, false, "T 12 M2 12:34:56.789\r",
         {timeRead(4529679, 2, true, true), textRead(Kind::Bib, "12", 2, true, true)}},
        {"Time Machine bib and time", DEV_TIME_MACHINE, 0, 0, false, "\x14" "2 0 0 12:34:56.78 12\r",
         {textRead(Kind::Bib, "12", 2, true, true), timeRead(4529678, 2, true, true)}},
        {"an event set by the timer takes the lines after it", DEV_TIME_MACHINE, 0, 0, true,
         " EVENT 5\r\x14" "2 0 0 12:34:56.78 12\r",
         {textRead(Kind::RowEvent, "", 5), textRead(Kind::Bib, "12", 5, true, true), timeRead(4529678, 5, true, true)}},
        {"an event line without the timer's events is nothing", DEV_TIME_MACHINE, 0, 0, false, " EVENT 5\r", {}},
        {"Chronomix 737 tail", DEV_CHRONOMIX_737, 0, 0, false, "xx\x17" "2 1 1 1:02:03.456\r", {timeRead(372346, 2)}},
        {"Psion event, select time and its bib", DEV_PSION, 0, 0, false, "C2\r\nT\r\n-1234\r\n7\r\n",
         {timeRead(1234, 2, true), timeRead(1234, 2), textRead(Kind::Bib, "7", 2, true)}},
        {"bar-code bibs go to the row's event", DEV_BAR_CODE, 2, 0, false, "12\r\n13\r\n",
         {textRead(Kind::Bib, "12", 2), textRead(Kind::Bib, "13", 2)}},
        {"bar-code bibs without an event go to event 1", DEV_BAR_CODE, 0, 0, false, "C0\r\n12\r\n",
         {textRead(Kind::Bib, "12", 1)}},
        {"Heuer channel time", DEV_HEUER, 0, 0, false, "\x7f" "ABC2" "12345678\r", {timeRead(4529678, 2)}},
        {"Heuer Net time with parity bits", DEV_HEUER_NET, 0, 0, false, withParity("yu12345678\r"),
         {timeRead(4529678, 1)}},
        {"FinishLynx place", DEV_FINISHLYNX, 0, 0, false, "1  1201:02:03.45 \r",
         {[] {
             DeviceRead r = textRead(Kind::Lynx, "  12", 1);
             r.time = 372345;
             return r;
         }()}},
        {"Dalvin chip line of the row's event", DEV_DALVIN, 3, 0, false, std::string(kChipLine) + "\r",
         {chipRead(kChipLine, 3)}},
        {"the byte past 128 characters drops the line; a read after the noise is taken", DEV_DALVIN, 0, 0, false,
         std::string(129, 'A') + kChipLine + "\r", {chipRead(kChipLine)}},
        {"the bytes after a dropped line start a new one", DEV_DALVIN, 0, 0, false,
         std::string(130, 'A') + "\r" + kChipLine + "\r", {chipRead("A"), chipRead(kChipLine)}},
        {"AMB Elite status and read", DEV_AMB_ELITE, 0, 0, false, "\x01#\t7\t0\t9\t\r\x01@rest\r",
         {[] {
              DeviceRead r = textRead(Kind::ChipStatus, "");
              r.time = 9;
              return r;
          }(),
          chipRead("@rest")}},
        {"chip lines to the results without the row", DEV_CHAMPIONCHIP, 0, 2, false, std::string(kChipLine) + "\r",
         {chipRead(kChipLine, 0, Route::Rowless, true)}},
        {"chip lines to the data-entry screen", DEV_CHAMPIONCHIP, 0, CHIP_INSERT_MANUAL, false,
         std::string(kChipLine) + "\r", {chipRead(kChipLine, 0, Route::DataEntry, true)}},
        {"chip lines saved in the data-entry screen", DEV_IPICO, 0, CHIP_INSERT_AUTO, false,
         std::string(kChipLine) + "\r", {chipRead(kChipLine, 0, Route::DataEntrySaved, true)}},
        {"chip lines typed", DEV_JCHIP, 0, CHIP_TO_KEYBOARD, false, std::string(kChipLine) + "\r",
         {chipRead(kChipLine, 0, Route::Keyboard, true)}},
        {"TCP chip lines end at '@' and carry their connection; short ones are none", DEV_CHAMPIONCHIP, 0,
         kChipModeTcp, false, std::string(kChipLine) + "@short@", {locatedChipRead(kChipLine)}},
        {"'@' is a character of a serial chip line", DEV_CHAMPIONCHIP, 0, 0, false, "a@b\r", {chipRead("a@b")}},
        {"Chatsworth card", DEV_CHATSWORTH, 0, 0, false, "3    4   0\r", {textRead(Kind::Card, "3    4   0")}},
        {"BlueBox frame of two reads", DEV_BLUEBOX, 4, 0, false, "\x02one\r\ntwo\x03\x02three\x03",
         {chipRead("one", 4), chipRead("two", 4), chipRead("three", 4)}},
        {"Key Board keys", DEV_KEYBOARD, 0, 0, false, "a\r", {textRead(Kind::Key, "a"), textRead(Kind::Key, "\r")}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t block : {c.data.size(), size_t{1}, size_t{5}}) {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            std::unique_ptr<DeviceDecoder> decoder = makeDeviceDecoder(c.device);
            DecoderRow row{c.device, c.rowEvent, c.chipMode, 1, c.eventFromTimer, "Finish", "CONN42"};
            std::vector<DeviceRead> reads;
            for (size_t at = 0; at < c.data.size(); at += block) {
                (void)decoder->decode(row, c.data.data() + at, static_cast<int>(std::min(block, c.data.size() - at)),
                                      reads);
                // The row takes the event the device set before its next block.
                for (const DeviceRead& r : reads)
                    if (r.kind == Kind::RowEvent) row.event = r.event;
            }
            EXPECT_TRUE(decoder->resting());
            EXPECT_EQ(reads, c.reads) << describe(reads);
        }
    }
}

TEST(LineDecoders, RestBetweenLinesAndCarryTheirStateToTheJournal) {
    std::unique_ptr<DeviceDecoder> psion = makeDeviceDecoder(DEV_PSION);
    const DecoderRow row{DEV_PSION, 0, 0};
    std::vector<DeviceRead> reads;
    const std::string begun = "C3\r\nT\r\n12";
    EXPECT_EQ(psion->decode(row, begun.data(), static_cast<int>(begun.size()), reads), 7);
    EXPECT_FALSE(psion->resting());
    // 2 + 126 characters fill the line; the next byte drops it, and the decoder rests after it.
    const std::string longLine(127, '1');
    EXPECT_EQ(psion->decode(row, longLine.data(), static_cast<int>(longLine.size()), reads), 127)
        << "the byte past the limit drops the line";
    EXPECT_TRUE(psion->resting());
    EXPECT_TRUE(reads.empty()) << describe(reads);
    const LineState state = psion->lineState();
    EXPECT_EQ(state.psionMode, 'T');
    EXPECT_EQ(state.readEvent, 3);

    // A decoder given the journalled state reads on where the first left off.
    std::unique_ptr<DeviceDecoder> again = makeDeviceDecoder(DEV_PSION);
    again->setLineState(state);
    EXPECT_EQ(again->decode(row, "500\r", 4, reads), 4);
    EXPECT_EQ(reads, std::vector<DeviceRead>{timeRead(500, 3)}) << describe(reads);

    std::unique_ptr<DeviceDecoder> elite = makeDeviceDecoder(DEV_AMB_ELITE);
    const std::string status = "\x01#\t7\t0\t9\t\r";
    (void)elite->decode(DecoderRow{DEV_AMB_ELITE, 0, 0}, status.data(), static_cast<int>(status.size()), reads);
    EXPECT_EQ(elite->lineState().hashRecordValue, 7);
}

TEST(LineDecoders, AChronoTrackConnectionsBlockIsWholeLinesReadWithoutTheRow) {
    std::unique_ptr<DeviceDecoder> decoder = makeDeviceDecoder(DEV_CHRONOTRACK, true);
    const DecoderRow row{DEV_CHRONOTRACK, 2, kChipModeTcp, 1, false, "Finish", "CONN42"};
    const std::string block = "CT01_33~1~Finish~5~10:00:00.00~1\r\n\r\nCT01_33~2~Finish~6~10:00:01.00~1\r\n";
    std::vector<DeviceRead> reads;
    EXPECT_EQ(decoder->decode(row, block.data(), static_cast<int>(block.size()), reads),
              static_cast<int>(block.size()));
    EXPECT_EQ(reads, (std::vector<DeviceRead>{locatedChipRead("CT01_33~1~Finish~5~10:00:00.00~1", DeviceRead::Route::Rowless),
                                              locatedChipRead("CT01_33~2~Finish~6~10:00:01.00~1", DeviceRead::Route::Rowless)}))
        << describe(reads);
}

TEST(LineDecoders, TheFamiliesLineEndsAreTheConnectionsToo) {
    struct EndCase {
        int device;
        int chipMode;
        unsigned char byte;
        bool ends;
    };
    const EndCase cases[] = {
        {DEV_DALVIN, 0, '\r', true},           {DEV_DALVIN, 0, '\n', false},
        {DEV_PSION, 0, '\n', true},            {DEV_RFID, kChipModeTcp, '\n', true},
        {DEV_CHAMPIONCHIP, kChipModeTcp, '@', true}, {DEV_CHAMPIONCHIP, 0, '@', false},
        {DEV_OPEN_INTERFACE, kChipModeTcp, '@', false}, {DEV_BLUEBOX, 0, 3, true},
        {DEV_DALVIN, 0, 3, false},
    };
    for (const EndCase& c : cases)
        EXPECT_EQ(endsLine(c.device, c.chipMode, c.byte), c.ends) << c.device << " byte " << int{c.byte};
}

}  // namespace

// The byte-coded decoders fed bytes without a row or a transport: the reads and answers they
// return, however the bytes are split into blocks, and where they rest between records.

#include "core/device_table.h"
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
                std::to_string(r.event) + (r.select ? " select" : "") + (r.orEvent ? " orEvent" : "") + " text ";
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
    std::unique_ptr<ByteDecoder> decoder = makeByteDecoder(c.device);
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
        std::unique_ptr<ByteDecoder> decoder = makeByteDecoder(c.device);
        ASSERT_NE(decoder, nullptr);
        std::vector<DeviceRead> reads;
        EXPECT_EQ(decoder->decode(DecoderRow{c.device, 0, 0}, c.data.data(), static_cast<int>(c.data.size()), reads),
                  c.restAt);
        EXPECT_FALSE(decoder->resting());
    }
}

TEST(ByteDecoders, AnAskedNk2000TransferSaysWhenItEnds) {
    std::unique_ptr<ByteDecoder> decoder = makeByteDecoder(DEV_NK2000XC);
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

}  // namespace

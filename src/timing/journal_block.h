#pragma once
// One block of bytes that a device row took from its device, as the read journal keeps it
// (racedb/read_journal.h): the bytes, what the row's protocol said of them (location and
// connection name), the row that took them with the parsing state it had before them, the
// chip read mode and the clocks of that moment. Putting a block back (read_replay.h) parses
// and stores it as the row did.
//
// The payload: the version byte 1, then the fields in the order below, integers as signed
// 32-bit and clocks as signed 64-bit little-endian values, the clock offset as the 64 bits of
// its double, texts as a 32-bit length and their bytes.

#include "core/internal_clock.h"

#include <optional>
#include <string>
#include <string_view>

struct JournalBlock {
    // The row.
    int row = 0;
    int device = 0;
    int port = 0;
    int event = 0;
    int chipMode = 0;
    bool isTcp = false;
    bool eventFromTimer = false;
    bool adjustDay = false;
    // Its parsing state before the block.
    char psionMode = 0;
    int readEvent = 0;
    double clockOffset = 0;
    int hashRecordValue = 0;
    int championChipSequence = 0;
    // The chip read mode and the clocks when it was taken.
    int chipReadMode = 0;
    TakenInstant instant;
    // What came.
    std::string location;
    std::string connectionName;
    std::string data;
};

std::string encodeJournalBlock(const JournalBlock& block);
// Nothing when the payload is not a whole block of this version.
std::optional<JournalBlock> decodeJournalBlock(std::string_view payload);

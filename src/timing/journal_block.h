#pragma once
// What the device rows keep in the read journal (racedb/read_journal.h), two kinds of record:
//
// A block of bytes that a row took from its device: the bytes, what the row's protocol said
// of them (location and connection name), the row that took them with the parsing state it
// had before them, the chip read mode and the clocks of that moment. Putting a block back
// (read_replay.h) parses and stores it as the row did. Its payload: the version byte 1, then
// the fields of JournalBlock in order, integers as signed 32-bit and clocks as signed 64-bit
// little-endian values, the clock offset as the 64 bits of its double, flags as one byte,
// texts as a 32-bit length and their bytes.
//
// A parsed read that is not stored: it waits for the user's answer (held_reads.h), or the
// user chose to ignore the reads of its location. A fresh journal starts with these, so that
// a read that waits survives a crash however long it waits. Its payload: the byte 2, the
// ignored flag, then the fields of HeldRead that outlive its question, in the order of
// encodeWaitingRead, in the same forms. A place that waits for its runner's look-up
// (place_reads.h) is the byte 6, its kind (1 a bib line, 2 a FinishLynx place), bib, time,
// event number, select flag, raw text and source.
//
// A read that a workstation sends to the server's results (encodeSentRead): in QVServer's
// journal it is appended before it is stored, so that the server answers only a read that
// outlives its crash; in the workstation's own journal it waits until the server has it. Its
// payload: the byte 3, the event's name, the kind, runner and time, the workstation's id, and
// in QVServer's journal the log-on of the desk that sent it and the serial it is stored with
// (none in older journals).
// The ids of the reads the server stored for workstations, so that a read sent again after
// the server's restart is still stored once: the byte 8, the count, then for each the desk,
// the event, the id, the kind, runner and time of the read and its answer (older journals:
// the byte 4, the count, then each id and its answer, which match no read any more). A read
// the server has taken, in the workstation's journal: the byte 5 and its id.
//
// A read stored in an event (encodeStoredRead), noted in QVServer's journal in the same step
// as it is stored (stored_reads.h): what a block's read became, so that a reload of the
// event's result files stores it again as it was stored, without parsing its block again.
// Its payload: the byte 9, the event's name, the kind (a ResultsStore::ReadKind, or
// kStoredReadCheck: a chip checker's read, which only brings an earlier place up to date),
// runner, time and the serial it was stored with (racedb/place_tags.h; none in older
// journals). An opening after a crash passes it over: it puts the blocks back.
//
// The end of a poll of the workstation's rows, in its journal (encodePollEnd): the blocks
// before it are parsed, and these records stand for what they left (the reads on their way,
// the reads that wait for an answer, the bytes not finished into reads). Its payload: the byte
// 7, the count, then each record's payload as a text. One record: a crash leaves the blocks
// or what they became, never both.

#include "core/internal_clock.h"
#include "timing/held_reads.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A read that waits for an answer or was ignored, as the journal keeps it.
struct JournalWaitingRead {
    HeldRead read;  // without its questions: they belong to the run that asked them
    bool ignored = false;
};

std::string encodeWaitingRead(const HeldRead& read, bool ignored);
// Nothing when the payload is not a whole waiting read.
std::optional<JournalWaitingRead> decodeWaitingRead(std::string_view payload);

// The longest read id, event name and desk (a log-on) a sent read may carry.
inline constexpr size_t kSentReadIdLimit = 64;
inline constexpr size_t kSentReadEventLimit = 1024;
inline constexpr size_t kSentReadDeskLimit = 256;

// A read a workstation sends to the server's results (ResultsStore::storeRead).
struct JournalSentRead {
    std::string event;
    int kind = 0;
    int record = 0;
    int time = 0;
    std::string id;
    std::string desk;  // on the server: the log-on that sent it
    uint32_t serial = 0;  // on the server: the serial it was stored with (racedb/place_tags.h)
    // The same read, whatever serial it was stored with.
    bool operator==(const JournalSentRead& o) const {
        return event == o.event && kind == o.kind && record == o.record && time == o.time && id == o.id && desk == o.desk;
    }
};

std::string encodeSentRead(const JournalSentRead& read);
// Nothing when the payload is not a whole sent read within the limits.
std::optional<JournalSentRead> decodeSentRead(std::string_view payload);

// A sent read's id (with its desk and event) and what the server answered it.
struct KeptSentRead {
    JournalSentRead read;
    int answer = 0;
    bool operator==(const KeptSentRead&) const = default;
};
using SentReadAnswers = std::vector<KeptSentRead>;
std::string encodeSentReadIds(const SentReadAnswers& ids);
std::optional<SentReadAnswers> decodeSentReadIds(std::string_view payload);

// A read as a device row stored it in an event.
inline constexpr int kStoredReadCheck = 5;
struct JournalStoredRead {
    std::string event;
    int kind = 0;  // ResultsStore::ReadKind, or kStoredReadCheck
    int record = 0;
    int time = 0;
    uint32_t serial = 0;  // the serial it was stored with (racedb/place_tags.h); 0 in older journals
    bool operator==(const JournalStoredRead&) const = default;
};
std::string encodeStoredRead(const JournalStoredRead& read);
// Nothing when the payload is not a whole stored read within the limits.
std::optional<JournalStoredRead> decodeStoredRead(std::string_view payload);

// The server has taken the read of this id.
std::string encodeReadTaken(const std::string& id);
std::optional<std::string> decodeReadTaken(std::string_view payload);

// The end of a poll of the workstation's rows and the records that stand for its blocks.
std::string encodePollEnd(const std::vector<std::string>& records);
std::optional<std::vector<std::string>> decodePollEnd(std::string_view payload);

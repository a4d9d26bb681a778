#pragma once
// The open race as the server's request handlers reach it: every engine step a request
// makes, so that a handler only checks the request's form, makes one call here and
// replies. A step that reads or fills fields works in the connection's own record engine;
// the rest work on the race's shared records, search areas and results.

#include "core/protocol/role_record.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class EventResults;
class ListingClient;
class RecordEngine;

// ---- Counts and fields ----
struct RaceCounts {
    int records = 0;      // records, the bandit record and deleted ones included
    int competitors = 0;  // live records
};
RaceCounts raceCounts();
// Entries of the engine's form.
int formFieldCount(const RecordEngine& engine);
// The entry number of the first search field, 0 when there is none.
int bibFieldNumber(RecordEngine& engine);
// GetFieldLength's answer: the field's length, -2 beyond the form, -1 for a gap in it.
int fieldLengthForClient(RecordEngine& engine, int fieldNumber);
// "name" and "length|name" of a field; nullopt when there is no such field.
std::optional<std::string> fieldNameText(RecordEngine& engine, int fieldNumber);
std::optional<std::string> fieldInfoText(RecordEngine& engine, int fieldNumber);

// ---- Records ----
// Record n's image; zeros when it cannot be read.
std::string recordImageOrZeros(int n, int length);
// The images of the records one after another, each as recordImageOrZeros gives it.
std::string recordImagesOrZeros(const std::vector<int>& records, int length);

enum class FieldRead { Ok, NoSuchRecordOrField, Unreadable };
// A field of record n at the field's length, read into the engine's field (ReadField) or
// through a buffer that leaves the engine as it is (ReadFieldBuffer).
[[nodiscard]] FieldRead readFieldValue(RecordEngine& engine, int n, int fieldNumber, bool throughBuffer,
                                       std::string& value);

enum class ClientWrite { Ok, OutOfRange, NoRight, NotAtEnd, Failed };
// Where a client's write goes.
enum class ClientWriteTo {
    // Record n; n equal to the record count adds it.
    Record,
    // Record n only while n is still the record count (NotAtEnd otherwise), so that two
    // clients adding at once never overwrite each other.
    RecordAddedAtCount,
    // The end of the data file as it stands under the lock (a plain write at or beyond the
    // end the client last knew), not over a record another client added meanwhile.
    EndOfFile,
    // Record n, one the data file holds, keeping its live flag whatever the image's first
    // byte says (OutOfRange for another n).
    RecordKeepingLiveFlag,
};
// Stores a record image a client sent with its live flag, the competitor count and its
// search keys, under the database lock, then hands the record to the upload hook. The right
// depends on what the write does: adding needs the create right, deleting a live record the
// delete right, any other the edit right. The engine holds the record's fields afterwards;
// `n` is the record written.
[[nodiscard]] ClientWrite storeClientRecord(RecordEngine& engine, int& n, const std::string& image,
                                            const protocol::RoleRecord& role, const std::string& clientName,
                                            ClientWriteTo to = ClientWriteTo::Record);

enum class CountChange { Ok, OutOfRange };
// A count a client sends: Ok only for the count as it stands (the counts follow the records;
// no request takes records away or hides live ones).
[[nodiscard]] CountChange setRecordCount(int records);
[[nodiscard]] CountChange setCompetitorCount(int competitors);

// Two records exchange their online registration ids, and the race's online profile is
// saved, when the race keeps ids (the bib swap of a workstation's browser).
void swapRegistrationIdsForClient(int first, int second);

// ---- Indexes ----
// The records in the order of the first search field, as many integers as records; the
// entries after the index carry no record.
std::vector<int> recordIndexForClient();
enum class IndexSort { Ok, NoSearchArea, OutOfRange };
// Sorts the records by the keys of the field's search area; badRecord names a record out of
// range.
[[nodiscard]] IndexSort sortRecordsByField(int fieldNumber, std::vector<int>& records, int& badRecord);

// ---- Searches and keys ----
// The key of a search field for a record; empty when the field has no search area or the
// record is out of range.
std::string searchKey(int fieldNumber, int record);
// The data-entry pick-list searches: records whose key of the field starts with the text
// (the first of each distinct key with `distinct`), at most protocol::kMaxSearchHits.
std::vector<int> searchHitsForClient(RecordEngine& engine, int fieldNumber, std::string text, int length,
                                     bool distinct);
// The keys of a search field for each record of the list (blanks for a record beyond the
// area), then a NUL; nullopt when the field has no search area.
std::optional<std::string> searchKeysOfRecords(int fieldNumber, const std::vector<int>& records);
// The keys of the record in the search areas after the first, `count` at most; nullopt when
// the record or the count is out of range.
std::optional<std::string> searchKeysOfRecord(int record, int count);

// ---- Results ----
// An event's finish order (times with `times`) at index i, 0 being the count; -1 beyond it.
int resultsEntry(EventResults& event, bool times, int i);
// An event's finish order and times from element 0 (the count), each count + 1 integers.
std::pair<std::vector<int>, std::vector<int>> wholeResultsStore(EventResults& event);

// ---- Services ----
// Types the key into the window with the keyboard focus; false when none has it.
[[nodiscard]] bool typeKeyForClient(char key);
// Sends a text message through the race's gateway; the reason when it was not sent. The
// number and the text stay out of the log.
std::optional<std::string> sendTextMessageForClient(const std::string& number, const std::string& text,
                                                    const std::string& clientName);
enum class InstantPrint { Ok, OutsideRaceFolder, DidNotRun };
// Runs the instant-print template for a place and record and delivers its text.
[[nodiscard]] InstantPrint instantPrintForClient(RecordEngine& engine, const std::string& templateName, int place,
                                                 int record);

// ---- Listing files ----
// The listing files of the race folder the role may run, one a line with CR LF, in the
// order of the Listings window (without the list's end mark).
std::string listingFileList(const std::string& roleName);
// A listing file as the loader reads it (its includes and questions through the client),
// one line each with CR LF.
std::string listingFileText(const std::string& path, ListingClient& client);

/*
 * Carries out the engine steps behind client requests and turns their outcomes into small enums,
 * optionals or filler values that a handler can answer with. Calls that take a RecordEngine look
 * up fields in that engine, while record counts, images, indexes and keys come from the shared
 * recordStore(). The central path is storeClientRecord, which passes a client's image to
 * writeRecord with a callback that decides on position and rights, then loads the image as written
 * into the engine. The remaining functions read event results, send messages, run templates and
 * produce listing texts.
 */
#include "server/race_facade.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "listing/listing_loader.h"
#include "core/protocol/protocol_words.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "listing/listing_item.h"
#include "messaging/sms_api.h"
#include "online/online_profile.h"
#include "racedb/entry_records.h"
#include "racedb/event_results.h"
#include "racedb/instant_print.h"
#include "racedb/record_engine.h"
#include "racedb/record_search.h"
#include "racedb/record_store.h"
#include "racedb/record_write.h"
#include "core/protocol/role_rights.h"
#include "server/role_lists.h"
#include "server/server_windows.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using protocol::RoleRecord;

namespace {

// The record count; 0 while no race is open.
int recordCount() {
    // The store fills both counts, but only the total is wanted here. With 0 as the answer on
    // failure, a check such as n >= recordCount() refuses every record.
    int records = 0, live = 0;
    return recordStore().count(records, live) == RecordStatus::Ok ? records : 0;
}

// Gives exactly `length` characters: "42" at length 5 becomes "42" and three blanks, a longer text
// is cut, and a null text gives blanks only. The length must not be negative.
std::string fieldValue(const char* text, int length) {
    std::string value(static_cast<size_t>(length), ' ');
    if (text) std::memcpy(value.data(), text, strnlen(text, static_cast<size_t>(length)));
    return value;
}

bool hasControlCharacter(const std::string& text) {
    // The cast matters where char is signed: a byte such as 0xE4 would be negative, fall below
    // 0x20 and count as a control character.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

// ---- Counts and fields ----

RaceCounts raceCounts() {
    RaceCounts counts;
    // Both counts are reset together, so a failed call cannot leave one of them filled.
    if (recordStore().count(counts.records, counts.competitors) != RecordStatus::Ok) counts = {};
    return counts;
}

int formFieldCount(const RecordEngine& engine) {
    int count = 0;
    for (const FieldDef* f = engine.form; f; f = f->next) ++count;
    return count;
}

int bibFieldNumber(RecordEngine& engine) {
    FieldDef* f = engine.firstSearchField();
    return f ? f->entryNumber : 0;
}

int fieldLengthForClient(RecordEngine& engine, int fieldNumber) {
    FieldDef* field = engine.getField(fieldNumber);
    // In a form of 6 entries, number 7 without a field gives -2, and number 3 without a field
    // gives -1, as do zero and negative numbers.
    return field ? field->length : (fieldNumber > formFieldCount(engine) ? -2 : -1);
}

std::optional<std::string> fieldNameText(RecordEngine& engine, int fieldNumber) {
    FieldDef* field = engine.getField(fieldNumber);
    if (!field) return std::nullopt;
    return std::string(field->name ? field->name : "");
}

std::optional<std::string> fieldInfoText(RecordEngine& engine, int fieldNumber) {
    FieldDef* field = engine.getField(fieldNumber);
    if (!field) return std::nullopt;
    return std::to_string(field->length) + "|" + (field->name ? field->name : "");
}

// ---- Records ----

std::string recordImageOrZeros(int n, int length) {
    std::string image;
    // The size is tested as well as the status, because recordImagesOrZeros relies on equal
    // lengths: image k has to start at k * length, and one short image would shift all that
    // follow.
    if (recordStore().read(n, image) == RecordStatus::Ok && image.size() == static_cast<size_t>(length)) return image;
    return std::string(static_cast<size_t>(std::max(length, 0)), '\0');
}

std::string recordImagesOrZeros(const std::vector<int>& records, int length) {
    std::string images;
    images.reserve(records.size() * static_cast<size_t>(std::max(length, 0)));
    for (int n : records) images += recordImageOrZeros(n, length);
    return images;
}

FieldRead readFieldValue(RecordEngine& engine, int n, int fieldNumber, bool throughBuffer, std::string& value) {
    FieldDef* field = engine.getField(fieldNumber);
    // Valid records run from 0 to the count less one; the slot at the count itself, which
    // storeClientRecord accepts for adding, has nothing to read.
    if (!field || n < 0 || n >= recordCount()) return FieldRead::NoSuchRecordOrField;
    if (!throughBuffer) {
        // ReadField and ReadFieldBuffer return a true value for failure, so `value` is set only
        // after a good read.
        if (engine.ReadField(n, field)) return FieldRead::Unreadable;
        value = fieldValue(field->text, field->length);
        return FieldRead::Ok;
    }
    // One byte more than the field, so that the text stays NUL-terminated even when it fills the
    // whole length.
    std::string buffer(static_cast<size_t>(field->length) + 1, '\0');
    if (engine.ReadFieldBuffer(n, field, buffer.data())) return FieldRead::Unreadable;
    value = fieldValue(buffer.c_str(), field->length);
    return FieldRead::Ok;
}

ClientWrite storeClientRecord(RecordEngine& engine, int& n, const std::string& image, const RoleRecord& role,
                              const std::string& clientName, ClientWriteTo to) {
    const bool adds = to == ClientWriteTo::RecordAddedAtCount;
    const bool keepsLive = to == ClientWriteTo::RecordKeepingLiveFlag;
    // Negative numbers are the write's own slot choices, which a client never makes.
    if (n < 0 || (to == ClientWriteTo::EndOfFile && n > recordCount())) return ClientWrite::OutOfRange;
    // The callback below holds a reference to this object and may replace its image, so `write`
    // has to outlive the writeRecord call.
    RecordWrite write{to == ClientWriteTo::EndOfFile ? kAppendRecord : n, image, keepsLive};
    write.upload = true;
    // Asked under the database lock, where the record count stands still.
    bool notAtEnd = false, beyond = false;
    write.admit = [&role, &write, adds, keepsLive, &notAtEnd, &beyond](int record, bool wasLive, bool live) {
        const bool atEnd = record == recordCount();
        // The refusal itself carries no reason, so the two flags tell the switch below which test
        // failed.
        if (adds && !atEnd) {
            notAtEnd = true;
            return false;
        }
        if (keepsLive && atEnd) {
            beyond = true;
            return false;
        }
        if (atEnd) return canCreateRecords(role);
        // Only a live record that becomes not live counts as a delete. Changing a live record,
        // bringing back a deleted one and rewriting a deleted one all need the edit right.
        if (!wasLive || live) return canEditRecords(role);
        if (!canDeleteRecords(role)) return false;
        // With both rights the client's image is stored as sent, including any text changed along
        // with the delete.
        if (canEditRecords(role)) return true;
        // Without the edit right a delete marks the record and keeps its text as stored.
        std::string stored;
        // The stored image takes the place of the client's, so it must be readable and of the same
        // size; otherwise the delete is refused and reported as NoRight.
        if (recordStore().read(record, stored) != RecordStatus::Ok || stored.size() != write.image.size())
            return false;
        // The first byte holds the live flag, and a backslash there marks the record deleted.
        stored[0] = '\\';
        write.image = std::move(stored);
        return true;
    };
    switch (writeRecord(write)) {
    case RecordStatus::Ok: break;
    // For an add, a number out of range means that the end lies elsewhere, so the client gets the
    // same answer as from the callback's own test.
    case RecordStatus::OutOfRange: return adds ? ClientWrite::NotAtEnd : ClientWrite::OutOfRange;
    case RecordStatus::Refused:
        return notAtEnd ? ClientWrite::NotAtEnd : beyond ? ClientWrite::OutOfRange : ClientWrite::NoRight;
    default:
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Record " + std::to_string(n) + " could not be written");
        return ClientWrite::Failed;
    }
    // With EndOfFile the slot is known only after the write: a client that sent 120 may find its
    // record stored as 121. The caller's n follows it.
    n = write.record;
    // Taken from write.image and not from `image`, since a delete without the edit right has put
    // the stored text there.
    engine.unpackRecord(write.image.data());
    FieldDef* bib = engine.firstSearchField();
    DebugLog("Updating bib \"%s\" for record %d for client \"%s\"",
             bib ? fieldValue(bib->text, bib->length).c_str() : "", n, clientName.c_str());
    return ClientWrite::Ok;
}

CountChange setRecordCount(int records) {
    return recordStore().setRecordCount(records) == RecordStatus::Ok ? CountChange::Ok : CountChange::OutOfRange;
}

CountChange setCompetitorCount(int competitors) {
    return recordStore().setLiveCount(competitors) == RecordStatus::Ok ? CountChange::Ok : CountChange::OutOfRange;
}

// ---- Indexes ----

std::vector<int> recordIndexForClient() {
    std::vector<int> index;
    if (recordStore().recordIndex(index) != RecordStatus::Ok) index.clear();
    std::vector<int> reply(static_cast<size_t>(recordCount()), 0);
    // The index and the count come from two separate calls and may differ in size, so the smaller
    // one limits the copy. With 8 records and 5 index entries the last three stay 0.
    std::copy_n(index.begin(), std::min(index.size(), reply.size()), reply.begin());
    return reply;
}

IndexSort sortRecordsByField(int fieldNumber, std::vector<int>& records, int& badRecord) {
    int length = 0;
    // The search area is tested first, so a field without one gives NoSearchArea even when the
    // list also holds a bad record.
    if (recordStore().searchLength(fieldNumber, length) != RecordStatus::Ok) return IndexSort::NoSearchArea;
    const int count = recordCount();
    for (int r : records) {
        // The list comes from the client, so each number is checked before the store uses it as a
        // record. The first bad one ends the search, and the list is then still unsorted.
        if (r < 0 || r >= count) {
            badRecord = r;
            return IndexSort::OutOfRange;
        }
    }
    switch (recordStore().sortByField(fieldNumber, false, records)) {
    case RecordStatus::Ok: return IndexSort::Ok;
    case RecordStatus::OutOfRange: return IndexSort::OutOfRange;
    default: return IndexSort::NoSearchArea;
    }
}

// ---- Searches and keys ----

std::string searchKey(int fieldNumber, int record) {
    std::string key;
    // The store answers a record beyond the area with blanks, so the range test is what makes the
    // key empty for such a record.
    if (record < 0 || record >= recordCount() ||
        recordStore().searchKeys(fieldNumber, {record}, key) != RecordStatus::Ok)
        return std::string();
    return key;
}

std::vector<int> searchHitsForClient(RecordEngine& engine, int fieldNumber, std::string text, int length,
                                     bool distinct) {
    FieldDef* field = engine.getField(fieldNumber);
    std::vector<int> hits;
    if (field) {
        length = std::clamp(length, 0, field->length);
        // The searches read `length` characters, so a shorter text is padded: "12" with length 5
        // becomes "12" and three blanks. A longer text is not cut; the length alone limits what is
        // compared.
        text.resize(static_cast<size_t>(std::max(length, static_cast<int>(text.size()))), ' ');
        hits = distinct ? searchDistinctValues(field, text.c_str(), length)
                        : searchRecords(engine.form, field, text.c_str(), length);
    }
    // The cut keeps the first hits in the order the search gave them. An unknown field ends here
    // with an empty list.
    if (hits.size() > static_cast<size_t>(protocol::kMaxSearchHits))
        hits.resize(static_cast<size_t>(protocol::kMaxSearchHits));
    return hits;
}

std::optional<std::string> searchKeysOfRecords(int fieldNumber, const std::vector<int>& records) {
    std::string block;
    if (recordStore().searchKeys(fieldNumber, records, block) != RecordStatus::Ok) return std::nullopt;
    block.push_back('\0');
    return block;
}

std::optional<std::string> searchKeysOfRecord(int record, int count) {
    std::string keys;
    if (recordStore().keysAfterFirst(record, count, keys) != RecordStatus::Ok) return std::nullopt;
    return keys;
}

// ---- Results ----

int resultsEntry(EventResults& event, bool times, int i) {
    int entry = -1;
    event.readResults([&](const std::vector<int>& fins, const std::vector<int>& timing) {
        const std::vector<int>& a = times ? timing : fins;
        // For a store of {2, 14, 9}, index 0 gives 2, index 2 gives 9 and index 3 gives -1. The
        // last test also covers a count larger than the vector.
        if (!a.empty() && i >= 0 && i <= a[0] && static_cast<size_t>(i) < a.size()) entry = a[static_cast<size_t>(i)];
    });
    return entry;
}

std::pair<std::vector<int>, std::vector<int>> wholeResultsStore(EventResults& event) {
    std::vector<int> fins, times;
    // Both vectors are copied in one readResults call, so they belong to the same reading of the
    // results.
    event.readResults([&](const std::vector<int>& f, const std::vector<int>& t) {
        fins = f;
        times = t;
    });
    auto cut = [](std::vector<int>& v) {
        // {3, 7, 8, 9, 0, 0} becomes {3, 7, 8, 9}. An empty vector becomes {0}, so that element 0
        // exists, and a count larger than the vector does not lengthen it.
        if (v.empty()) v.push_back(0);
        size_t count = static_cast<size_t>(std::max(0, v[0]));
        v.resize(std::min(v.size(), count + 1));
    };
    cut(fins);
    cut(times);
    return {fins, times};
}

// ---- Services ----

bool typeKeyForClient(char key) { return serverWindows().typeKey(key); }

std::optional<std::string> sendTextMessageForClient(const std::string& number, const std::string& text,
                                                    const std::string& clientName) {
    SMSAPI api;
    // A value returned from here is a reason for failure; nullopt means that the message was sent.
    if (std::optional<std::string> why = api.problem()) return why;
    logWrite(LOG_INFO, QV_HERE, __LINE__, "SendSMS for \"" + clientName + "\"");
    SendOutcome outcome = api.sendSMS(text, number);
    if (!outcome.sent) return outcome.reason;
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Done sending SMS");
    return std::nullopt;
}

InstantPrint instantPrintForClient(RecordEngine& engine, const std::string& templateName, int place, int record) {
    // The name comes from the client, so it is checked before anything is run. Only a template
    // that ran has its result delivered.
    if (!isBareTemplateName(templateName)) return InstantPrint::OutsideRaceFolder;
    const InstantPrintResult result = runInstantPrint(engine, templateName, place, record, true);
    if (!result.ran) return InstantPrint::DidNotRun;
    serverWindows().deliverInstantPrint(result);
    return InstantPrint::Ok;
}

// ---- Listing files ----

std::string listingFileList(const std::string& roleName) {
    std::vector<std::string> files = listFiles(raceFolder + "*.LST*");
    // The sort is stable, so files that compare equal as listing items keep the order in which
    // listFiles gave them.
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return ListingItem(a).compare(ListingItem(b)) < 0;
    });
    std::optional<std::vector<std::string>> list = readRoleList(roleName);
    std::string reply;
    for (const std::string& f : files) {
        // A name with a line break would read as two entries of the list.
        if (hasControlCharacter(f)) continue;
        // A role without a list gets every file; the filter applies only when readRoleList
        // returned one.
        if (list && !roleListHas(*list, listingNameOf(f))) continue;
        DebugLog("Send %d bytes", static_cast<int>(f.size()));
        reply += f + "\r\n";
    }
    return reply;
}

std::string listingFileText(const std::string& path, ListingClient& client) {
    LineListBuilder lines;
    loadListingFile(lines, path, false, &client);
    std::string text;
    for (const LineList* l = lines.head.get(); l; l = l->next.get()) text += l->text + "\r\n";
    return text;
}

void swapRegistrationIdsForClient(int first, int second) {
    // A race that keeps no ids is left alone. The profile is saved only after a successful
    // exchange, and a failure of either step goes to the log, as the caller gets no result.
    if (registrationIds().size() == 0) return;
    if (recordStore().swapRegistrationIds(first, second) != RecordStatus::Ok) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "The registration ids of records " + std::to_string(first) + " and " + std::to_string(second) +
                     " were not exchanged");
        return;
    }
    if (!saveRaceProfile())
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "The online profile was not saved");
}

/*
 * Answers record store operations by sending requests to the server, while the field layout comes
 * from the local database's form. A field is found either by its entry number or by its position
 * among the search fields, and keyWidth then fixes how many bytes each of its keys takes.
 * Operations built from several requests, such as sorting, list searching and key copying, collect
 * their results in local variables and hand them over once the last request has succeeded. A
 * failed step returns its status and leaves the caller's output alone.
 */
#include "client/core/remote_record_store.h"

#include "client/core/record_requests.h"
#include "client/core/tcp_client.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/record_replies.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <cstring>

using protocol::kDeletedMark;

namespace {

// The key width of a search field: its search length, else its length.
size_t keyWidth(const FieldDef& field) {
    // A field 20 long with a search length of 5 has keys of 5 bytes; with a search length of 0 its
    // keys take the full 20.
    return static_cast<size_t>(field.searchLength > 0 ? field.searchLength : field.length);
}

}  // namespace

// The fields come in form order. That order gives the positions used by searchFieldAt, and so the
// area numbers of keyForm, findKey and keyOf.
std::vector<FieldDef*> RemoteRecordStore::searchFields() const {
    std::vector<FieldDef*> fields;
    for (FieldDef* f = database_.form; f; f = f->next)
        if (isDataField(f) && f->isSearchField()) fields.push_back(f);
    return fields;
}

FieldDef* RemoteRecordStore::searchField(int fieldNumber) const {
    for (FieldDef* f : searchFields())
        if (f->entryNumber == fieldNumber) return f;
    return nullptr;
}

// Takes a place in the list counted from 0, not an entry number; a negative or too large position
// gives null.
FieldDef* RemoteRecordStore::searchFieldAt(int position) const {
    std::vector<FieldDef*> fields = searchFields();
    return position >= 0 && static_cast<size_t>(position) < fields.size() ? fields[static_cast<size_t>(position)]
                                                                          : nullptr;
}

// The keys arrive as one string without separators, in the order of the records asked for: the key
// of records[i] starts at byte i * keyWidth(field).
RecordStatus RemoteRecordStore::keysOf(const FieldDef& field, const std::vector<int>& records, std::string& keys) {
    return remote::getSearchData(link_, field.entryNumber, records, keyWidth(field), keys);
}

int RemoteRecordStore::recordLength() const { return database_.recordLength; }

RecordStatus RemoteRecordStore::count(int& records, int& live) { return remote::counts(link_, records, live); }

RecordStatus RemoteRecordStore::isLive(int n, bool& live) {
    // The whole record is read for the sake of its first byte, which holds the deletion mark. On a
    // failed read the caller's flag is not touched.
    std::string image;
    RecordStatus s = read(n, image);
    if (s == RecordStatus::Ok) live = image[0] != kDeletedMark;
    return s;
}

RecordStatus RemoteRecordStore::read(int n, std::string& image) {
    return remote::ReadRec(link_, n, static_cast<size_t>(recordLength()), image);
}

RecordStatus RemoteRecordStore::readMany(const std::vector<int>& records, std::vector<std::string>& images) {
    // Once a paged read has come back Failed, later calls skip it and go straight to the base
    // class's readMany. Other statuses, such as a lost link, are returned and leave the paged read
    // in use.
    if (!pagesRefused_) {
        RecordStatus s = remote::ReadRecs(link_, records, static_cast<size_t>(recordLength()), images);
        if (s != RecordStatus::Failed) return s;
        pagesRefused_ = true;
    }
    return RecordStore::readMany(records, images);
}

RecordStatus RemoteRecordStore::lookUp(std::string& image) {
    if (image.size() != static_cast<size_t>(recordLength())) return RecordStatus::OutOfRange;
    return remote::EnterLookUp(link_, image);
}

RecordStatus RemoteRecordStore::write(int n, std::string_view image) {
    if (image.size() != static_cast<size_t>(recordLength())) return RecordStatus::OutOfRange;
    return remote::rewriteRec(link_, n, image, keepMarkRefused_);
}

RecordStatus RemoteRecordStore::add(std::string_view image, int& record) {
    if (image.size() != static_cast<size_t>(recordLength())) return RecordStatus::OutOfRange;
    std::string live(image);
    // A first byte equal to the deletion mark would add the record as a deleted one, so it becomes
    // a space. The change is made in a copy; the caller's image stays as it is.
    if (live[0] == kDeletedMark) live[0] = ' ';
    return remote::appendRecord(link_, live, record);
}

RecordStatus RemoteRecordStore::remove(int n, char& savedFirstByte) {
    return remote::markRecord(link_, n, static_cast<size_t>(recordLength()), false, kDeletedMark, &savedFirstByte);
}

RecordStatus RemoteRecordStore::undelete(int n, char firstByte) {
    return remote::markRecord(link_, n, static_cast<size_t>(recordLength()), true,
                              firstByte == kDeletedMark ? ' ' : firstByte, nullptr);
}

RecordStatus RemoteRecordStore::search(int fieldNumber, std::string_view prefix, int start, bool wrap, int& found) {
    if (!searchField(fieldNumber)) return RecordStatus::OutOfRange;
    return remote::Srch(link_, fieldNumber, start, prefix, wrap, found);
}

RecordStatus RemoteRecordStore::recordIndex(std::vector<int>& index) { return remote::CreateIndex(link_, index); }

// Takes the record index, drops the records whose first search key is blank, and has the server
// sort the rest by that key. With a width of 5 and records 4, 7 and 9, the key of 7 is bytes 5 to
// 9; if these are blank, only 4 and 9 are sent to be sorted. A form without search fields gives an
// empty index and Ok.
RecordStatus RemoteRecordStore::bibIndex(std::vector<int>& index) {
    FieldDef* first = searchFieldAt(0);
    if (!first) {
        index.clear();
        return RecordStatus::Ok;
    }
    std::vector<int> records;
    std::string keys;
    if (RecordStatus s = recordIndex(records); s != RecordStatus::Ok) return s;
    if (RecordStatus s = keysOf(*first, records, keys); s != RecordStatus::Ok) return s;
    const size_t width = keyWidth(*first);
    std::vector<int> keyed;
    for (size_t i = 0; i < records.size(); ++i)
        if (!isBlankKey(keys.data() + i * width, static_cast<int>(width))) keyed.push_back(records[i]);
    if (RecordStatus s = remote::ReCreateIndex(link_, first->entryNumber, keyed); s != RecordStatus::Ok) return s;
    index = std::move(keyed);
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::assignedCount(int& assigned) { return remote::EnterAssigned(link_, assigned); }

RecordStatus RemoteRecordStore::matchingRecords(int fieldNumber, std::string_view prefix, bool distinct,
                                                std::vector<int>& records) {
    if (!searchField(fieldNumber)) return RecordStatus::OutOfRange;
    return remote::searchIndex(link_, fieldNumber, prefix, distinct, records);
}

RecordStatus RemoteRecordStore::sortByField(int fieldNumber, bool descending, std::vector<int>& records) {
    FieldDef* field = searchField(fieldNumber);
    if (!field) return RecordStatus::OutOfRange;
    std::vector<int> sorted = records;
    // The field has passed the local check, so Failed here is the server's refusal and is reported
    // as OutOfRange; other statuses pass through.
    if (RecordStatus s = remote::ReCreateIndex(link_, fieldNumber, sorted); s != RecordStatus::Ok)
        return s == RecordStatus::Failed ? RecordStatus::OutOfRange : s;
    if (descending) {
        // The server sorts up: runs of equal keys are taken in reverse order, each keeping its
        // own order, and blank keys stay last.
        std::string keys;
        // The keys are fetched for the sorted order, so key i belongs to sorted[i] in the steps
        // below.
        if (RecordStatus s = keysOf(*field, sorted, keys); s != RecordStatus::Ok) return s;
        const size_t width = keyWidth(*field);
        auto keyAt = [&](size_t i) { return std::string_view(keys).substr(i * width, width); };
        std::vector<int> down;
        // Ends up as the index of the first blank key at the tail, or the list's size when there
        // is none.
        size_t blanks = sorted.size();
        while (blanks > 0 && isBlankKey(keyAt(blanks - 1).data(), static_cast<int>(width))) --blanks;
        // Walks back from the last key that is not blank, one run of equal keys at a time. Records
        // 3, 8, 5, 2, 9 with keys A, A, B, C and blank give 2, then 5, then 3 and 8 in their old
        // order; 9 is added after the loop.
        for (size_t end = blanks; end > 0;) {
            size_t begin = end - 1;
            while (begin > 0 && keyAt(begin - 1) == keyAt(end - 1)) --begin;
            down.insert(down.end(), sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                        sorted.begin() + static_cast<std::ptrdiff_t>(end));
            end = begin;
        }
        down.insert(down.end(), sorted.begin() + static_cast<std::ptrdiff_t>(blanks), sorted.end());
        sorted = std::move(down);
    }
    records = std::move(sorted);
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::searchList(int fieldNumber, std::string_view prefix, const std::vector<int>& records,
                                           int position, bool wrap, int& found) {
    FieldDef* field = searchField(fieldNumber);
    if (!field) return RecordStatus::OutOfRange;
    if (records.empty()) return RecordStatus::NotFound;
    // Keys are kept in capitals; the prefix is compared over its length, at most the key's.
    const size_t width = keyWidth(*field);
    // Without the cut, a prefix longer than the key could not match anything, since a key holds
    // only width bytes.
    std::string text(prefix.substr(0, std::min(prefix.size(), width)));
    upperCaseText(text.data(), text.size());
    // The server's prefix search answers every live hit from record 1 on in one request while
    // they are fewer than its most; else, and for record 0, each key is asked on its own.
    std::optional<std::unordered_set<int>> hits = liveHits(fieldNumber, text);
    // liveHits gives nullopt for a failed request as well as for too many hits. A lost link has to
    // be told apart here, before the loop starts asking for keys one by one.
    if (link_.lost()) return RecordStatus::Unavailable;
    auto matches = [&](int r, bool& hit) {
        if (hits && r > 0) {
            hit = hits->count(r) > 0;
            return RecordStatus::Ok;
        }
        std::string key;
        if (RecordStatus s = keysOf(*field, {r}, key); s != RecordStatus::Ok) return s;
        hit = false;
        // An empty prefix matches at this point whatever the key, so the record's being live
        // decides alone.
        if (key.compare(0, text.size(), text) != 0) return RecordStatus::Ok;
        RecordStatus s = isLive(r, hit);
        // A record number beyond the server's records ends the whole search as NotFound, not as an
        // error.
        return s == RecordStatus::OutOfRange ? RecordStatus::NotFound : s;
    };
    const int count = static_cast<int>(records.size());
    // The search starts one after position, brought into 0 to count - 1. With 5 records, position
    // 1 starts at 2, position 4 starts at 0, and position -3 gives -2, then 3. Adding count is
    // needed because % keeps the sign of a negative number.
    const int first = ((position + 1) % count + count) % count;
    for (int i = first;;) {
        const int r = records[static_cast<size_t>(i)];
        // A negative entry ends the search, even when wrapping was asked for and later entries are
        // untried.
        if (r < 0) return RecordStatus::NotFound;
        bool hit = false;
        if (RecordStatus s = matches(r, hit); s != RecordStatus::Ok) return s;
        if (hit) {
            found = r;
            return RecordStatus::Ok;
        }
        if (++i >= count) {
            if (!wrap) return RecordStatus::NotFound;
            i = 0;
        }
        // Back at the start, each entry has been tried once. This also ends a wrapped search of a
        // list with a single record.
        if (i == first) return RecordStatus::NotFound;
    }
}

// Gives a set only when it is sure to be complete. An answer that reaches kMaxSearchHits may have
// been cut off there, and a record missing from it would wrongly count as no hit.
std::optional<std::unordered_set<int>> RemoteRecordStore::liveHits(int fieldNumber, const std::string& text) {
    std::vector<int> hits;
    if (text.empty() || remote::searchIndex(link_, fieldNumber, text, false, hits) != RecordStatus::Ok ||
        hits.size() >= static_cast<size_t>(protocol::kMaxSearchHits))
        return std::nullopt;
    return std::unordered_set<int>(hits.begin(), hits.end());
}

RecordStatus RemoteRecordStore::liveFlags(std::vector<uint8_t>& live) {
    // The record index holds every live record from 1 on; record 0 is read on its own.
    int records = 0, competitors = 0;
    if (RecordStatus s = count(records, competitors); s != RecordStatus::Ok) return s;
    std::vector<int> index;
    if (RecordStatus s = recordIndex(index); s != RecordStatus::Ok) return s;
    // The count and the index come from separate requests, so the index may name records added in
    // between; the range test below keeps them from writing past the end of the flags.
    std::vector<uint8_t> flags(static_cast<size_t>(records), 0);
    for (int r : index)
        if (r > 0 && r < records) flags[static_cast<size_t>(r)] = 1;
    if (records > 0) {
        bool bandit = false;
        RecordStatus s = isLive(0, bandit);
        // OutOfRange means that record 0 cannot be read and counts as not live; other failures end
        // the call.
        if (s != RecordStatus::Ok && s != RecordStatus::OutOfRange) return s;
        flags[0] = s == RecordStatus::Ok && bandit;
    }
    live = std::move(flags);
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::copyKeys(int fieldNumber, SearchArea& copy) {
    FieldDef* field = searchField(fieldNumber);
    if (!field) return RecordStatus::OutOfRange;
    int records = 0, competitors = 0;
    if (RecordStatus s = count(records, competitors); s != RecordStatus::Ok) return s;
    std::vector<int> all(static_cast<size_t>(records));
    // Every number from 0 to records - 1 is asked for, deleted records included, so that slot n of
    // the copy holds the key of record n.
    for (int n = 0; n < records; ++n) all[static_cast<size_t>(n)] = n;
    std::string keys;
    if (RecordStatus s = keysOf(*field, all, keys); s != RecordStatus::Ok) return s;
    // The copy stands on its own, outside a chain of areas. Its layout, searchLength above all, is
    // set before resizeKeys, which is told only the number of records.
    copy.next = nullptr;
    copy.offset = field->offset;
    copy.searchLength = static_cast<int>(keyWidth(*field));
    copy.entryNumber = field->entryNumber;
    copy.kind = field->kind;
    copy.isDate = field->isDate;
    copy.typeAhead = field->typeAhead;
    copy.resizeKeys(records);
    // Copies the keys in one block, which relies on the slots lying one after another at the same
    // width as in the server's answer. keysReloaded comes after it, once the new bytes are in
    // place.
    if (!keys.empty()) std::memcpy(copy.key(0), keys.data(), keys.size());
    copy.keysReloaded();
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::key(int fieldNumber, int record, std::string& key) {
    FieldDef* field = searchField(fieldNumber);
    if (!field || record < 0) return RecordStatus::OutOfRange;
    return keysOf(*field, {record}, key);
}

RecordStatus RemoteRecordStore::firstSearchField(int& fieldNumber, int& keyLength) {
    FieldDef* first = searchFieldAt(0);
    if (!first) return RecordStatus::OutOfRange;
    fieldNumber = first->entryNumber;
    keyLength = static_cast<int>(keyWidth(*first));
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::reloadKeys(RecordEngine& database) {
    // The server rewrote each record's keys as it stored it; only the form's standard fields
    // are found again here.
    database.findStandardFields();
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::searchLength(int fieldNumber, int& length) {
    FieldDef* field = searchField(fieldNumber);
    if (!field) return RecordStatus::OutOfRange;
    length = static_cast<int>(keyWidth(*field));
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::searchKeys(int fieldNumber, const std::vector<int>& records, std::string& keys) {
    FieldDef* field = searchField(fieldNumber);
    if (!field) return RecordStatus::OutOfRange;
    return keysOf(*field, records, keys);
}

RecordStatus RemoteRecordStore::keysAfterFirst(int record, int count, std::string& keys) {
    if (record < 0 || count < 0) return RecordStatus::OutOfRange;
    std::vector<FieldDef*> fields = searchFields();
    std::string found;
    // Starts at 1 to leave out the first search field, and takes up to count fields after it: with
    // four search fields and a count of 2, those at positions 1 and 2. The keys are joined without
    // separators, each at its own field's width, and each costs one request.
    for (size_t i = 1; i < fields.size() && static_cast<int>(i) <= count; ++i) {
        std::string key;
        if (RecordStatus s = keysOf(*fields[i], {record}, key); s != RecordStatus::Ok) return s;
        found += key;
    }
    keys = std::move(found);
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::setRecordCount(int records) {
    RecordStatus s = remote::SetN_records(link_, records);
    return s == RecordStatus::Failed ? RecordStatus::OutOfRange : s;
}

RecordStatus RemoteRecordStore::setLiveCount(int live) {
    RecordStatus s = remote::SetN_competitors(link_, live);
    return s == RecordStatus::Failed ? RecordStatus::OutOfRange : s;
}

RecordStatus RemoteRecordStore::registrationId(int, std::string&) { return RecordStatus::Unavailable; }

RecordStatus RemoteRecordStore::setRegistrationId(int, const std::string&) { return RecordStatus::Unavailable; }

RecordStatus RemoteRecordStore::swapRegistrationIds(int first, int second) {
    return remote::swapRegID(link_, first, second);
}

RecordStatus RemoteRecordStore::keyForm(int area, KeyForm& form) {
    FieldDef* field = searchFieldAt(area);
    if (!field) return RecordStatus::OutOfRange;
    form.length = static_cast<int>(keyWidth(*field));
    form.rightJustified = field->rightJustified();
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::findKey(int area, std::string_view key, int& found) {
    FieldDef* field = searchFieldAt(area);
    if (!field) return RecordStatus::OutOfRange;
    // From record 1 on, then record 0: the search starts after record 0 and wraps.
    std::string whole(key.substr(0, keyWidth(*field)));
    // Filled up to the full width, the key matches only as a whole: with a width of 5, "12" is
    // sent as "12" and three spaces, which a prefix search does not find in "123".
    whole.resize(keyWidth(*field), ' ');
    return remote::Srch(link_, field->entryNumber, 0, whole, true, found);
}

RecordStatus RemoteRecordStore::keyOf(int area, int record, std::string& key) {
    FieldDef* field = searchFieldAt(area);
    if (!field || record < 0) return RecordStatus::OutOfRange;
    return keysOf(*field, {record}, key);
}

// Answered from the local form without a request. Unavailable means that no form is loaded,
// NotFound that the form has no such field.
RecordStatus RemoteRecordStore::fieldNumber(std::string_view name, int& entryNumber) {
    if (!database_.form) return RecordStatus::Unavailable;
    FieldDef* field = database_.findField(name);
    if (!field) return RecordStatus::NotFound;
    entryNumber = field->entryNumber;
    return RecordStatus::Ok;
}

RecordStatus RemoteRecordStore::fieldAfterSearchField(int& entryNumber) {
    bool searchSeen = false;
    for (FieldDef* f = database_.form; f; f = f->next) {
        if (!isDataField(f)) continue;
        // Tested before the flag is set below, so the first search field does not return itself.
        // The field returned is the next data field, which may be a search field too.
        if (searchSeen) {
            entryNumber = f->entryNumber;
            return RecordStatus::Ok;
        }
        if (f->isSearchField()) searchSeen = true;
    }
    return RecordStatus::NotFound;
}

RecordStatus RemoteRecordStore::addRunner(const std::string& bib, const std::string& chip, int& record) {
    return remote::putDb(link_, bib, chip, record);
}

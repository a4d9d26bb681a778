#include "online/downloads/downloaded_records.h"

#include "core/debug_log.h"
#include "online/downloads/field_mapping.h"
#include "online/online_profile.h"
#include "racedb/field_def.h"
#include "racedb/record_store.h"

#include <algorithm>

std::string searchKeyOf(const FieldDef& field, const std::string& value, int regSystem) {
    std::string image = formatFieldValue(field, value, regSystem);
    image.resize(static_cast<size_t>(std::max(field.length, 0)), ' ');
    const int length = field.searchLength > 0 ? std::min(field.searchLength, field.length) : field.length;
    return image.substr(0, static_cast<size_t>(std::max(length, 0)));
}

DownloadedRecords::DownloadedRecords(FieldDef* form, bool registrationIds)
    : form_(form), recordLength_(recordStore().recordLength()), keepsIds_(registrationIds) {
    if (!keepsIds_) return;
    ProfileTexts& ids = ::registrationIds();
    const int n = ids.size();
    for (int r = 0; r < n; ++r) {
        const std::string id = ids.get(r);
        if (!id.empty()) idRecords_.emplace(id, r);
    }
}

std::string DownloadedRecords::blankImage() const {
    std::string image(static_cast<size_t>(std::max(recordLength_, 2)), ' ');
    image[image.size() - 2] = '\r';
    image[image.size() - 1] = '\n';
    return image;
}

int DownloadedRecords::find(const FieldDef* idField, const std::string& idKey, const std::string& registrationId) {
    if (idField && !idKey.empty() && idKey.find_first_not_of(' ') != std::string::npos) {
        int records = 0, live = 0;
        int found = -1;
        if (recordStore().count(records, live) == RecordStatus::Ok &&
            recordStore().search(idField->entryNumber, idKey, records, false, found) == RecordStatus::Ok && found >= 0)
            return found;
    }
    if (keepsIds_ && !registrationId.empty()) {
        if (auto it = idRecords_.find(registrationId); it != idRecords_.end()) {
            bool live = false;
            if (recordStore().isLive(it->second, live) == RecordStatus::Ok && live) return it->second;
        }
    }
    return -1;
}

bool DownloadedRecords::read(int record, std::string& image) {
    return recordStore().read(record, image) == RecordStatus::Ok && static_cast<int>(image.size()) == recordLength_;
}

std::string DownloadedRecords::uniqueKeyOf(const std::string& image, int& fieldNumber) const {
    int keyLength = 0;
    fieldNumber = 0;
    if (recordStore().firstSearchField(fieldNumber, keyLength) != RecordStatus::Ok) return {};
    const FieldDef* field = findFieldByNumber(form_, fieldNumber);
    if (!field || !(field->kind & kKindUnique) || field->offset < 0 ||
        static_cast<size_t>(field->offset + keyLength) > image.size())
        return {};
    std::string key = image.substr(static_cast<size_t>(field->offset), static_cast<size_t>(keyLength));
    return key.find_first_not_of(' ') == std::string::npos ? std::string() : key;
}

int DownloadedRecords::newRecordSlot(const std::string& image) {
    // A unique first search field: the record of the same key takes the participant.
    int fieldNumber = 0;
    const std::string key = uniqueKeyOf(image, fieldNumber);
    int records = 0, live = 0, found = -1;
    if (!key.empty() && recordStore().count(records, live) == RecordStatus::Ok &&
        recordStore().search(fieldNumber, key, records, false, found) == RecordStatus::Ok && found >= 0)
        return found;
    return -1;
}

RecordStatus DownloadedRecords::write(int record, std::string& image, const std::string& registrationId) {
    if (record < 0) record = newRecordSlot(image);
    std::vector<RecordStore::Put> puts;
    if (record < 0) {
        // An empty data file: record 0 is the bandit's, kept free.
        int records = 0, live = 0;
        if (recordStore().count(records, live) != RecordStatus::Ok) return RecordStatus::Failed;
        if (records == 0) {
            puts.emplace_back(0, blankImage());
            puts.back().image[0] = '\\';
        }
    }
    // A new participant takes the first slot that is not live, from record 1 on.
    puts.emplace_back(record >= 0 ? record : RecordStore::kFreeEntrantRecord, image);
    size_t stored = 0;
    const RecordStatus status = recordStore().writeMany(puts, stored);
    if (status != RecordStatus::Ok) return status;
    const int written = puts.back().record;
    if (keepsIds_ && !registrationId.empty()) {
        ::registrationIds().put(written, registrationId);
        idRecords_[registrationId] = written;
    }
    return RecordStatus::Ok;
}

int DownloadedRecords::stagedRecord(int record) const {
    auto it = stagedByRecord_.find(record);
    return it == stagedByRecord_.end() ? -1 : it->second;
}

DownloadedRecords::Match DownloadedRecords::findInPage(const FieldDef* idField, const std::string& idKey,
                                                       const std::string& registrationId) {
    Match match;
    if (idField && !idKey.empty() && idKey.find_first_not_of(' ') != std::string::npos) {
        if (auto it = stagedByIdKey_.find(idKey); it != stagedByIdKey_.end()) {
            match.staged = it->second;
            return match;
        }
        int records = 0, live = 0, found = -1;
        if (recordStore().count(records, live) == RecordStatus::Ok &&
            recordStore().search(idField->entryNumber, idKey, records, false, found) == RecordStatus::Ok && found >= 0) {
            match.staged = stagedRecord(found);
            if (match.staged < 0) match.record = found;
            return match;
        }
    }
    if (keepsIds_ && !registrationId.empty()) {
        if (auto it = stagedByRegistrationId_.find(registrationId); it != stagedByRegistrationId_.end()) {
            match.staged = it->second;
            return match;
        }
        if (auto it = idRecords_.find(registrationId); it != idRecords_.end()) {
            bool live = false;
            if (recordStore().isLive(it->second, live) == RecordStatus::Ok && live) {
                match.staged = stagedRecord(it->second);
                if (match.staged < 0) match.record = it->second;
            }
        }
    }
    return match;
}

bool DownloadedRecords::readInPage(const Match& match, std::string& image) {
    if (match.staged >= 0) {
        image = staged_[static_cast<size_t>(match.staged)].image;
        return true;
    }
    return read(match.record, image);
}

void DownloadedRecords::stage(const Match& match, std::string image, const std::string& registrationId,
                              const std::string& idKey) {
    int index = match.staged;
    if (index < 0) {
        int record = match.record;
        if (record < 0) {
            // A new participant takes the record of the same unique key, staged or stored.
            int fieldNumber = 0;
            const std::string key = uniqueKeyOf(image, fieldNumber);
            if (auto it = stagedByUniqueKey_.find(key); !key.empty() && it != stagedByUniqueKey_.end())
                index = it->second;
            else
                record = newRecordSlot(image);
        }
        if (index < 0 && record >= 0) index = stagedRecord(record);
        if (index < 0) {
            index = static_cast<int>(staged_.size());
            staged_.push_back(Staged{record, {}, {}, 0});
            if (record >= 0) stagedByRecord_[record] = index;
        }
    }
    Staged& staged = staged_[static_cast<size_t>(index)];
    staged.image = std::move(image);
    ++staged.participants;
    if (!registrationId.empty()) staged.registrationId = registrationId;
    noteStaged(index, registrationId, idKey);
}

void DownloadedRecords::noteStaged(int staged, const std::string& registrationId, const std::string& idKey) {
    if (!idKey.empty() && idKey.find_first_not_of(' ') != std::string::npos) stagedByIdKey_[idKey] = staged;
    if (keepsIds_ && !registrationId.empty()) stagedByRegistrationId_[registrationId] = staged;
    int fieldNumber = 0;
    const std::string key = uniqueKeyOf(staged_[static_cast<size_t>(staged)].image, fieldNumber);
    if (!key.empty()) stagedByUniqueKey_[key] = staged;
}

RecordStatus DownloadedRecords::commitPage(int& written) {
    written = 0;
    std::vector<RecordStore::Put> writes;
    writes.reserve(staged_.size() + 1);
    // An empty data file: record 0 is the bandit's, kept free.
    const bool anyNew = std::any_of(staged_.begin(), staged_.end(), [](const Staged& s) { return s.record < 0; });
    int records = 0, live = 0;
    const bool bandit = anyNew && recordStore().count(records, live) == RecordStatus::Ok && records == 0;
    if (bandit) {
        writes.emplace_back(0, blankImage());
        writes.back().image[0] = '\\';
    }
    for (Staged& s : staged_) writes.emplace_back(s.record >= 0 ? s.record : RecordStore::kFreeEntrantRecord, std::move(s.image));
    size_t stored = 0;
    const RecordStatus status = writes.empty() ? RecordStatus::Ok : recordStore().writeMany(writes, stored);
    const size_t first = bandit ? 1 : 0;
    for (size_t i = first; i < stored; ++i) {
        const Staged& s = staged_[i - first];
        written += s.participants;
        if (!keepsIds_ || s.registrationId.empty()) continue;
        ::registrationIds().put(writes[i].record, s.registrationId);
        idRecords_[s.registrationId] = writes[i].record;
    }
    staged_.clear();
    stagedByRecord_.clear();
    stagedByIdKey_.clear();
    stagedByRegistrationId_.clear();
    stagedByUniqueKey_.clear();
    return status;
}

#include "online/downloaded_records.h"

#include "core/debug_log.h"
#include "online/field_mapping.h"
#include "online/online_profile.h"
#include "racedb/field_def.h"
#include "racedb/record_write.h"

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

int DownloadedRecords::newRecordSlot(const std::string& image) {
    // A unique first search field: the record of the same key takes the participant.
    int fieldNumber = 0, keyLength = 0;
    if (recordStore().firstSearchField(fieldNumber, keyLength) == RecordStatus::Ok) {
        const FieldDef* field = findFieldByNumber(form_, fieldNumber);
        if (field && (field->kind & kKindUnique) && field->offset >= 0 &&
            static_cast<size_t>(field->offset + keyLength) <= image.size()) {
            const std::string key = image.substr(static_cast<size_t>(field->offset), static_cast<size_t>(keyLength));
            int records = 0, live = 0, found = -1;
            if (key.find_first_not_of(' ') != std::string::npos &&
                recordStore().count(records, live) == RecordStatus::Ok &&
                recordStore().search(fieldNumber, key, records, false, found) == RecordStatus::Ok && found >= 0)
                return found;
        }
    }
    return -1;
}

RecordStatus DownloadedRecords::write(int record, std::string& image, const std::string& registrationId) {
    if (record < 0) record = newRecordSlot(image);
    RecordWrite write;
    write.image = image;
    if (record >= 0) {
        write.record = record;
    } else {
        // The first slot that is not live, from record 1 on; the bandit record stays.
        write.record = kFirstFreeRecord;
        write.admit = [](int n, bool, bool) { return n != 0; };
    }
    RecordStatus status = writeRecord(write);
    if (status == RecordStatus::Refused) {
        int records = 0, live = 0;
        if (recordStore().count(records, live) != RecordStatus::Ok) return RecordStatus::Failed;
        if (records == 0) {
            // An empty data file: record 0 is the bandit's, kept free.
            RecordWrite bandit{0, blankImage()};
            bandit.image[0] = '\\';
            if ((status = writeRecord(bandit)) != RecordStatus::Ok) return status;
            records = 1;
        }
        int slot = std::max(freeFrom_, 1);
        for (bool isLive = true; slot < records; ++slot) {
            if (recordStore().isLive(slot, isLive) != RecordStatus::Ok) return RecordStatus::Failed;
            if (!isLive) break;
        }
        freeFrom_ = slot;
        write.record = slot;
        write.admit = nullptr;
        status = writeRecord(write);
    }
    if (status != RecordStatus::Ok) return status;
    if (keepsIds_ && !registrationId.empty()) {
        ::registrationIds().put(write.record, registrationId);
        idRecords_[registrationId] = write.record;
    }
    return RecordStatus::Ok;
}

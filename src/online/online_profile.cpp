/*
 * Holds the online texts of the open race's records in two shared holders and moves them to and
 * from "race.ini" as one JSON object. Loading checks the array lengths against the record store's
 * count, because a text belongs to a record only by its position. Without an id array, the ids may
 * be rebuilt from a search field that RunSignUp's mapping names. Saving gathers the holders, the
 * counter, the race's online system and the two platforms of the persistent store. Each holder
 * locks itself call by call, so no lock spans a whole load or save.
 */
#include "online/online_profile.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_files.h"
#include "core/json_number.h"
#include "core/message_boxes.h"
#include "core/platform_names.h"
#include "core/race_state.h"
#include "online/frontend/race_persistent_agent.h"
#include "online/uploads/entrant_export.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <fstream>

namespace {

constexpr const char* kProfileFile = "race.ini";

std::atomic<int> heldRacesRegId{0};

// Gives the first of the two counts, since the texts are indexed by record number and records that
// are not live keep their place. A failed count reads as 0.
int recordCount() {
    int records = 0, live = 0;
    if (recordStore().count(records, live) != RecordStatus::Ok) return 0;
    return records;
}

constexpr int kPlatformRunSignUp = 10;
constexpr int kPlatformResults = 17;

// Strips spaces only; tabs stay. Text made only of spaces becomes empty, and past that check the
// second search must find a character.
std::string trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text.erase(0, first);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The data field that RunSignUp's field mapping names for "registration_id" (the first such
// line whose field exists); null without one. `mapped` tells whether the file was there.
FieldDef* mappedRegistrationIdField(bool& mapped) {
    mapped = false;
    const std::string path = raceFiles().openForReading("RunSignUp_fields_mapping.ini");
    if (path.empty()) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // Set as soon as the file opens, even if no line fits: the caller saves the profile on this
    // flag, not on a found field.
    mapped = true;
    FieldDef* form = raceDatabase().mainForm();
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so a CRLF file leaves the carriage return on the line, where it
        // would become part of the field name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = trimmed(line.substr(0, equals));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (key != "registration_id") continue;
        if (FieldDef* field = dataFieldNamed(form, trimmed(line.substr(equals + 1)))) return field;
    }
    return nullptr;
}

// A profile without registration ids: for RunSignUp and the results service they are the
// records' keys of the field mapped to "registration_id" (live records; empty for the
// others); otherwise, or without such a search field, one empty id per record.
void rebuildRegistrationIds(int records) {
    ProfileTexts& ids = registrationIds();
    const int system = raceState().onlineSystem;
    bool mapped = false;
    FieldDef* field =
        system == kPlatformRunSignUp || system == kPlatformResults ? mappedRegistrationIdField(mapped) : nullptr;
    bool built = false;
    // The ids are read from the field's search keys, so a field without them only brings up the
    // box and the ids end up blank below.
    if (field && !field->isSearchField()) {
        infoBox("Your registration_id field: \"%s\"\nmust be a search field", field->name ? field->name : "");
    } else if (field) {
        std::vector<uint8_t> live;
        std::vector<int> all(static_cast<size_t>(records));
        for (int r = 0; r < records; ++r) all[static_cast<size_t>(r)] = r;
        std::string keys;
        int length = 0;
        // The keys come back as one block of fixed-width entries in the order asked for. With
        // length 6, record 2 occupies bytes 12 to 17. The size check keeps each substr below
        // inside the block.
        if (recordStore().liveFlags(live) == RecordStatus::Ok &&
            recordStore().searchLength(field->entryNumber, length) == RecordStatus::Ok && length > 0 &&
            recordStore().searchKeys(field->entryNumber, all, keys) == RecordStatus::Ok &&
            keys.size() >= static_cast<size_t>(records) * static_cast<size_t>(length)) {
            ids.clear();
            for (int r = 0; r < records; ++r) {
                const bool isLive = static_cast<size_t>(r) < live.size() && live[static_cast<size_t>(r)] != 0;
                ids.put(r, isLive ? trimmed(keys.substr(static_cast<size_t>(r) * length, length)) : std::string());
            }
            built = true;
        }
    }
    // Every failure above ends here with the right count and empty texts, so ids of an earlier
    // state cannot stay.
    if (!built) {
        ids.clear();
        ids.fill(records);
    }
    if (mapped && !saveRaceProfile()) DebugLog("loadRaceProfile: race.ini could not be written");
}

}  // namespace

int ProfileTexts::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

// The caller must hold mutex_, which is not recursive. Keeps the rule that the last held text is
// never empty.
void ProfileTexts::trim() {
    while (!texts_.empty() && texts_.back().empty()) texts_.pop_back();
}

void ProfileTexts::put(int record, const std::string& text) {
    if (record < 0) return;
    std::lock_guard lock(mutex_);
    // The count grows even for an empty text: put(4, "") on an empty holder gives size 5 with
    // nothing held.
    size_ = std::max(size_, record + 1);
    const size_t at = static_cast<size_t>(record);
    // Clearing may free more than one place: with "A", "", "B" held, put(2, "") drops records 2
    // and 1, leaves "A", and the size stays 3.
    if (text.empty()) {
        if (at < texts_.size()) texts_[at].clear();
        trim();
        return;
    }
    if (at >= texts_.size()) texts_.resize(at + 1);
    texts_[at] = text;
}

std::string ProfileTexts::get(int record) const {
    std::lock_guard lock(mutex_);
    if (record < 0 || static_cast<size_t>(record) >= texts_.size()) return {};
    return texts_[static_cast<size_t>(record)];
}

int ProfileTexts::find(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < texts_.size(); ++i)
        if (texts_[i] == text) return static_cast<int>(i);
    // Records past the held texts are empty too, so a search for empty text can match the first of
    // them: with two non-empty texts held and a size of 5 the answer is 2.
    return text.empty() && static_cast<int>(texts_.size()) < size_ ? static_cast<int>(texts_.size()) : -1;
}

void ProfileTexts::clear() {
    std::lock_guard lock(mutex_);
    size_ = 0;
    // The swap gives the storage back, where the vector's own clear would keep its capacity.
    std::vector<std::string>().swap(texts_);
}

void ProfileTexts::assign(const Json::Value& texts) {
    // Built aside and moved in at the end, so other threads wait only for the swap of contents and
    // see either the old texts or the new.
    std::vector<std::string> held;
    int size = 0;
    if (texts.isArray()) {
        size = static_cast<int>(std::min<Json::ArrayIndex>(texts.size(), INT_MAX));
        for (Json::ArrayIndex i = 0; i < static_cast<Json::ArrayIndex>(size); ++i) {
            const Json::Value& t = texts[i];
            // A skipped element still counts in the size, and growing only for real texts keeps
            // the last held one non-empty: ["a", 5, "", "d", ""] gives size 5 and four held texts.
            if (!t.isString() || t.asString().empty()) continue;
            held.resize(i + 1);
            held[i] = t.asString();
        }
    }
    std::lock_guard lock(mutex_);
    size_ = size;
    texts_ = std::move(held);
}

void ProfileTexts::fill(int count) {
    std::lock_guard lock(mutex_);
    // Only raises the count, and needs no storage because records past the held texts read as
    // empty.
    size_ = std::max(size_, count);
}

Json::Value ProfileTexts::toJson() const {
    std::lock_guard lock(mutex_);
    Json::Value out(Json::arrayValue);
    // The empty texts are written out as well: the array's length is what the next load compares
    // with the record count.
    if (size_ > 0) out.resize(static_cast<Json::ArrayIndex>(size_));
    for (int i = 0; i < size_; ++i)
        out[static_cast<Json::ArrayIndex>(i)] =
            static_cast<size_t>(i) < texts_.size() ? texts_[static_cast<size_t>(i)] : std::string();
    return out;
}

size_t ProfileTexts::memoryBytes() const {
    std::lock_guard lock(mutex_);
    // Counts the whole vector, spare places included. A string's characters are added only above a
    // capacity of 15, below which they are taken to lie inside the string object; the 1 is the
    // terminator.
    size_t bytes = texts_.capacity() * sizeof(std::string);
    for (const std::string& t : texts_)
        if (t.capacity() > 15) bytes += t.capacity() + 1;
    return bytes;
}

ProfileTexts& registrationIds() {
    static ProfileTexts ids;
    return ids;
}

ProfileTexts& modificationStamps() {
    static ProfileTexts stamps;
    return stamps;
}

int racesRegId() { return heldRacesRegId.load(); }
void setRacesRegId(int value) { heldRacesRegId = value < 0 ? 0 : value; }

void loadRaceProfile(bool withPlatform) {
    const int records = recordCount();
    const std::string path = raceFiles().openForReading(kProfileFile);
    const Json::Value profile = path.empty() ? Json::Value() : readJson(path);
    ProfileTexts& ids = registrationIds();
    ProfileTexts& stamps = modificationStamps();
    // The counter and the online system stay as they were too.
    if (!profile.isObject()) {
        stamps.clear();
        stamps.fill(records);
        return;
    }
    if (withPlatform && profile["which_online_system_name"].isString())
        raceState().onlineSystem = getPlatformNumber(profile["which_online_system_name"].asString());
    // The save waits until the counter and stamps are loaded, because saveRaceProfile writes those
    // as well and would otherwise put the earlier values in the file.
    bool save = false;
    if (profile["registration_id"].isArray()) {
        ids.assign(profile["registration_id"]);
        // Three ids for five records become five, the last two empty.
        if (ids.size() < records) {
            ids.fill(records);
            save = true;
        } else if (ids.size() > records) {
            DebugLog("loadRaceProfile: %d registration ids for %d records: all dropped", ids.size(), records);
            ids.clear();
            setRacesRegId(0);
        }
    } else if (records > 1) {
        rebuildRegistrationIds(records);
    } else {
        ids.clear();
        setRacesRegId(0);
    }
    // Comes after the branches above, so a counter in the file replaces the 0 that two of them
    // set.
    if (const auto id = jsonNumber<int>(profile["qv_races_reg_id"])) setRacesRegId(*id);
    stamps.assign(profile["modified"]);
    if (stamps.size() != records) {
        stamps.clear();
        stamps.fill(records);
    }
    if (save && !saveRaceProfile()) DebugLog("loadRaceProfile: race.ini could not be written");
}

bool saveRaceProfile() {
    // Both stay 0, none known, when no store has been created.
    int registration = 0, results = 0;
    if (RacePersistentAgent* store = RacePersistentAgent::GetInstance()) {
        registration = store->GetRegistrationPlatform();
        results = store->GetResultsPlatform();
    }
    Json::Value profile(Json::objectValue);
    profile["which_online_system_name"] = getPlatformName(raceState().onlineSystem);
    profile["selected_registration_system_name"] = getPlatformName(registration);
    profile["selected_result_system_name"] = getPlatformName(results);
    profile["registration_id"] = registrationIds().toJson();
    profile["qv_races_reg_id"] = racesRegId();
    profile["modified"] = modificationStamps().toJson();
    const std::string path = raceFiles().pathForWriting(kProfileFile);
    // The order matters: save is reached only once the JSON is written to the path, and any
    // failing step ends in the log entry and false.
    if (path.empty() || !writeJson(path, profile) || !raceFiles().save(kProfileFile)) {
        logWrite(0, QV_HERE, __LINE__, "race.ini could not be written");
        return false;
    }
    return true;
}

// Touches memory only. A profile still wanted must be saved first, as a save after this writes
// empty arrays and a counter of 0.
void clearRaceProfile() {
    registrationIds().clear();
    setRacesRegId(0);
    modificationStamps().clear();
}

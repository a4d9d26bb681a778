#pragma once
// The race's online profile, "race.ini" in the race folder: the race's online system, the
// online registration id and the modification stamp of every record, and a registration
// counter. One compact JSON object:
//   "which_online_system_name", "selected_registration_system_name",
//   "selected_result_system_name" (names of the platform table), "registration_id" (texts,
//   one per record), "qv_races_reg_id" (int), "modified" (texts, one per record).
// Read when the race opens, written when it closes; the two "selected_" names are written
// for information only.

#include "racedb/database_state.h"

#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

// Per-record texts of the profile (registration ids, or modification stamps). Any thread.
// Only texts up to the last record that has one are held: a race without online texts holds
// none, however many records it has.
class ProfileTexts : public RecordTextHolder {
public:
    int size() const override;
    void put(int record, const std::string& text) override;
    std::string get(int record) const override;
    // The first record whose text is exactly this one; -1 when none.
    int find(const std::string& text) const;
    void clear();
    // Replaces the texts; elements that are not texts read as empty.
    void assign(const Json::Value& texts);
    // Empty texts appended up to the count.
    void fill(int count);
    Json::Value toJson() const;
    // Bytes the texts hold.
    size_t memoryBytes() const;

private:
    // Drops the empty texts at the end of the held ones.
    void trim();

    mutable std::mutex mutex_;
    int size_ = 0;                    // records with a text, empty or not
    std::vector<std::string> texts_;  // records 0 .. the last with a text; the rest are empty
};

ProfileTexts& registrationIds();
ProfileTexts& modificationStamps();
// "qv_races_reg_id", at least 0.
int racesRegId();
void setRacesRegId(int value);

// Reads "race.ini" (withPlatform: the race's online system too). Ids that outnumber the
// records are dropped; fewer are filled up with empty ones (and saved); stamps of another
// count start over empty. A missing or unreadable file keeps the ids and empties the stamps.
void loadRaceProfile(bool withPlatform);
// Writes "race.ini". False when it could not be written.
[[nodiscard]] bool saveRaceProfile();
// Empties the ids and stamps (race close).
void clearRaceProfile();

// RESULTS TO Active: the listing's columns, texts, times and division places of the listed
// records, handed to the Active results upload.

#include "apps/qvserver/server_listing_outputs.h"

#include "listing/listing_def.h"
#include "listing/listing_run.h"
#include "listing/team_reports.h"
#include "online/uploads/active_results.h"
#include "online/race_online_clients.h"
#include "racedb/race_database.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"

#include <algorithm>

namespace {

// Strips spaces only, so tabs stay. "  Gun Time " has its first other character at 2 and its last
// at 9, which gives 8 characters, "Gun Time"; an empty or all-space header gives "".
std::string trimmedHeader(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Builds the whole sheet in memory before it asks for the client, so without a database or a
// record count nothing is sent.
void ServerEngineOutputs::activeWorksResults(const ListingDef& def, const std::vector<int>& records) {
    RecordEngine* db = raceDatabase().mainDatabase();
    int recordCount = 0, live = 0;
    if (!db || recordStore().count(recordCount, live) != RecordStatus::Ok) return;
    ActiveResultsSheet sheet;
    sheet.route = def.activeWorksRoute;
    std::vector<const ListingField*> columns;
    // Starts at 1: field 0 carries the place heading, not a column of results.
    for (size_t i = 1; i < def.fields.size(); ++i) columns.push_back(def.fields[i].get());
    int divisionCount = 0;
    for (const ListingField* c : columns) {
        const bool timed = !c->values.empty();
        sheet.columns.push_back({trimmedHeader(c->header), timed, c->paceDistance, c->rateDistance, c->divisionCount});
        if (timed) divisionCount = c->divisionCount;
    }
    // Keeps the indexing of def.divisions below in range: a count of 4 with 3 divisions becomes 3,
    // a negative one 0.
    divisionCount = std::clamp(divisionCount, 0, static_cast<int>(def.divisions.size()));
    // Indexed by division, then by record number; worked out once here rather than for each row.
    std::vector<std::vector<int>> places;
    for (int d = 0; d < divisionCount; ++d)
        places.push_back(divisionPlaces(records, def.divisions[static_cast<size_t>(d)]->area, false, nullptr, false,
                                        nullptr, recordCount));
    for (const int r : records) {
        // The column texts below are taken with no record number passed, so the record has to be
        // read first.
        db->ReadRec(r);
        ActiveResultsRow row;
        for (const ListingField* c : columns) {
            // Every column adds one text and one time to the row, even when it has none, so both
            // stay in step with sheet.columns.
            std::optional<std::string> text;
            if (c->value && c->value[0] != '\0') text = TeamText::columnText(*c);
            row.texts.push_back(std::move(text));
            // -1 stands for no time: the record is beyond the column's values or holds kNoValue
            // there.
            int time = -1;
            if (static_cast<size_t>(r) < c->values.size() && c->values[static_cast<size_t>(r)] != kNoValue)
                time = c->values[static_cast<size_t>(r)];
            row.times.push_back(time);
        }
        for (int d = 0; d < divisionCount; ++d) {
            const SearchArea* area = def.divisions[static_cast<size_t>(d)]->area;
            std::string key;
            // The key is copied by its fixed length, not up to a terminator. It stays empty
            // without an area or for a record beyond the area's capacity; a record beyond the
            // places gets place 0.
            if (area && r < area->capacity()) key.assign(area->key(r), static_cast<size_t>(area->searchLength));
            const std::vector<int>& p = places[static_cast<size_t>(d)];
            row.divisions.emplace_back(key, static_cast<size_t>(r) < p.size() ? p[static_cast<size_t>(r)] : 0);
        }
        sheet.rows.push_back(std::move(row));
    }
    std::shared_ptr<ServiceClient> client = raceOnlineClient(OnlineService::ActiveWorks);
    if (!client) return;
    (void)client->takeStoredToken();
    (void)uploadActiveWorksResults(*client, sheet);
}

// The Pellmark awards upload: a listing naming PELLMARK AWARDS and PELLMARK RESULT runs the
// awards listing, reads the awards of each of its segments from the results document it
// wrote, and runs the results listing, whose rows then carry their awards.

#include "core/json_files.h"
#include "core/json_number.h"
#include "listing/listing_run.h"
#include "listing/listing_run_flags.h"
#include "listing/run_listing_file.h"

#include <json/json.h>

#include <algorithm>

// One set of flags for the whole program, made at the first call. This is how runPellmarkAwards
// reaches the runs it starts: they see the same object.
ListingRunFlags& listingRunFlags() {
    static ListingRunFlags flags;
    return flags;
}

namespace {

// Numbers the titles in the order they first appear and keeps number 1 for "Winners", which is put
// in just before the second title. Titles A, B and C give A 0, Winners 1, B 2 and C 3. A title
// already present keeps its number.
void addSegment(std::map<std::string, int>& segments, const std::string& title) {
    if (segments.count(title)) return;
    if (segments.size() == 1) segments.emplace("Winners", 1);
    int number = segments.empty() ? 0 : static_cast<int>(segments.size());
    segments.emplace(title, number);
}

// Reads the awards of every segment of the awards listing's results document.
void readAwards(const Json::Value& document, bool chipTime, ListingRunFlags& flags) {
    const Json::Value& segments = document["segments"];
    if (!segments.isArray()) return;
    for (const Json::Value& segment : segments) {
        if (!segment.isObject()) continue;
        bool hasPlace = false;
        std::string title;
        std::vector<int> ids;
        std::vector<std::string> places;
        std::vector<std::string> names = segment.getMemberNames();
        // The order matters: "columns" sorts before "rows", so hasPlace is known when the rows are
        // read, and "header" comes before both lists.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const Json::Value& value = segment[name];
            if (name == "columns" && value.isArray()) {
                for (const Json::Value& c : value) {
                    if (c.isString() && c.asString() == "Place") hasPlace = true;
                }
            } else if (name == "header" && value.isArray() && !value.empty()) {
                title = value[0].isString() ? value[0].asString() : value[0].toStyledString();
                addSegment(flags.awardSegments, title);
            } else if (name == "row_unique_ids" && value.isArray()) {
                // An id that is not a number becomes 0 instead of being dropped, which keeps the
                // ids in step with the rows.
                for (const Json::Value& id : value) ids.push_back(jsonNumber<int>(id).value_or(0));
            } else if (name == "rows" && value.isArray() && hasPlace) {
                for (const Json::Value& row : value) {
                    // The place is the first cell of the row, or 0 when it cannot be read. Place 3
                    // becomes "3C" with chip time and "3G" without.
                    const int place = row.isArray() && !row.empty() ? jsonNumber<int>(row[0]).value_or(0) : 0;
                    places.push_back(std::to_string(place) + (chipTime ? "C" : "G"));
                }
            }
        }
        // The id and the place at the same position belong together, and the shorter list sets the
        // end. Without a "Place" column there are no places, so the segment adds no awards. An id
        // found in several segments collects one award from each.
        for (size_t k = 0; k < ids.size() && k < places.size(); ++k)
            flags.awards[ids[k]].emplace_back(title, places[k]);
    }
}

}  // namespace

// The steps depend on their order: the awards run writes its document, readAwards fills the shared
// flags from it, and the results run starts with those flags filled. Old awards are cleared first
// so that none carry over from an earlier upload.
void runPellmarkAwards(ListingRun& run) {
    ListingRunFlags& flags = listingRunFlags();
    flags.collectingAwards = true;
    flags.awards.clear();
    flags.awardSegments.clear();
    flags.customResultsToFile = true;
    {
        // The block ends this run and destroys its object before the document is read.
        RunListingFile awards(&run.runner.host(), &run.db, nullptr, run.def.pellmarkAwards, false, false, false);
        awards.RunFile();
    }
    readAwards(readJson("QVTMP$$$.TXT"), run.def.setAsChipTime, flags);
    // The awards run was made to write to a file; the results run does so only if both the custom
    // results and the file output flags are set.
    flags.customResultsToFile = flags.customResults && flags.outputToFile;
    const bool json = run.prt.json;
    const bool batchJson = run.runner.batchJson;
    {
        // The results run gets its own copy of the print control, and such a copy carries no TCP
        // connection.
        RunListingFile results(&run.runner.host(), &run.db, std::make_unique<PrtCtl>(run.prt), run.def.pellmarkResult,
                               false, false, false);
        results.RunFile();
    }
    run.progress("Done: " + run.def.pellmarkAwards);
    // The awards and segments may be cleared only now that the results run is over.
    flags.awardSegments.clear();
    flags.customResultsToFile = false;
    run.def.setAsChipTime = false;
    run.prt.json = json;
    run.runner.batchJson = batchJson;
    flags.awards.clear();
    flags.collectingAwards = false;
}

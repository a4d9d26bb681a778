#include "racedb/results_reset.h"

#include "core/race_paths.h"
#include "racedb/places_edit_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

std::string gunTimePath(const std::string& folder, const EventResults& event) {
    if (event.name.empty() || !isSafeEventName(event.name)) return {};
    return folder + event.name + ".guntime.ini";
}

bool initializeResults(EventResults& event, const std::string& folder) {
    {
        const PlacesEdit noted(event);
        PlaceList& places = localEvent(event).placeList();
        if (places.allocated()) places.setAll({}, {}, {});
        event.changed |= kResultsChanged;
    }
    // The race's own files are a save of the event, which the read journal notes: a reload or
    // an opening stores again only the reads that come after this.
    const bool written = folder == raceFolder ? saveEventFiles(event, kWrittenBoth) : writeres(event, folder, true);
    const std::string gunTimes = gunTimePath(folder, event);
    std::error_code ec;
    if (!gunTimes.empty()) std::filesystem::remove(gunTimes, ec);
    return written;
}

#include "racedb/results_reset.h"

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
        auto lock = event.hold();
        std::vector<int>& finorder = ResultsAccess::finorder(event);
        std::vector<int>& timing = ResultsAccess::timing(event);
        std::vector<unsigned char>& flags = ResultsAccess::placeFlags(event);
        std::fill(flags.begin(), flags.end(), 0);
        if (!finorder.empty()) finorder[0] = 0;
        if (!timing.empty()) {
            const size_t last = std::min(static_cast<size_t>(std::max(timing[0], 0)), timing.size() - 1);
            std::fill(timing.begin() + 1, timing.begin() + static_cast<long>(last) + 1, 0);
            timing[0] = 0;
        }
        event.changed |= kResultsChanged;
    }
    const bool written = writeres(event, folder, true);
    const std::string gunTimes = gunTimePath(folder, event);
    std::error_code ec;
    if (!gunTimes.empty()) std::filesystem::remove(gunTimes, ec);
    return written;
}

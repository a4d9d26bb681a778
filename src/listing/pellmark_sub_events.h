#pragma once
// The Pellmark sub-event of a run from the Listings window: what a listing file says about
// its "##n##" sub-event markers, the race list of the Pellmark results service, and the
// sub-event the user chose, which the runs use until the window's next run.

#include <string>
#include <vector>

// The file names an external report to Pellmark and holds a sub-event marker.
bool isPellmarkMarkedReport(const std::string& path);
// A marker stands before the line ".end of header" (in the line or in a listing module the
// line names).
bool headerHasNumberMarker(const std::string& path);
// A line with "upload" comes before any marker.
bool hasUploadBeforeMarker(const std::string& path);

struct PellmarkResultsRace {
    std::string name;
    std::string id;  // the results race id, in decimal; empty when the list gives none
};
// The races of the folder's PellmarkResultSets.txt; none when it cannot be read.
std::vector<PellmarkResultsRace> pellmarkResultsRaces(const std::string& folder);

// The sub-events chosen for the runs from the Listings window (UI thread).
struct PellmarkSubEvents {
    std::vector<int> ids;
    int last = 0;
    // Takes the chosen race's id (the first race's when none is chosen).
    void choose(const std::vector<PellmarkResultsRace>& races, int chosen);
};
PellmarkSubEvents& pellmarkSubEvents();

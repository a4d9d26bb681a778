#pragma once
// Process-wide settings of the listing runs that the Listing window's commands switch on for
// one run and off after it (custom results to the online system or a file, output to a file,
// the finish-line video upload), and the award tables of a Pellmark awards upload. UI thread.

#include <map>
#include <string>
#include <utility>
#include <vector>

struct ListingRunFlags {
    // The run's external-report target comes from the online system (custom results).
    bool customResults = false;
    // Custom results go to a file, not to the online system.
    bool customResultsToFile = false;
    // The run writes to the temporary output instead of printing.
    bool outputToFile = false;
    // A finish-line video settings upload, with the settings file it reads.
    bool videoUpload = false;
    std::string videoSettingsPath;

    // A Pellmark awards upload collects its awards (the awards and the results listing run).
    bool collectingAwards = false;
    // Row id -> its awards (segment title, place text), in the order found.
    std::map<int, std::vector<std::pair<std::string, std::string>>> awards;
    // Segment title -> its number.
    std::map<std::string, int> awardSegments;
};

ListingRunFlags& listingRunFlags();

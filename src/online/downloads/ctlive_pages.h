#pragma once
// What ChronoTrack Live answers: event-list pages, the chosen event and its races (JSON),
// registration pages (CSV: a header line of column names, then one row per entry, quoted
// fields with doubled quotes), and the replies of a registration upload. Every reader takes
// the reply's text and never throws.

#include "online/online_event_record.h"

#include <string>
#include <string_view>
#include <vector>

struct CTLiveRace {
    std::string id;
    std::string name;
    long long regTime = 0;  // newest change downloaded for this race (Unix seconds)
    bool selected = true;
};

// The local date YYYY-MM-DD of Unix seconds given as text; "" for 0 or not a number.
std::string ctLiveLocalDate(const std::string& unixSeconds);

// Appends the events of one event-list page (`event` array); false when it is not JSON.
// Events without a name or an id are left out.
[[nodiscard]] bool readCTLiveEventPage(std::string_view text, std::vector<OnlineEvent>& events);
// Latest date first; equal dates keep their order.
void sortCTLiveEvents(std::vector<OnlineEvent>& events);
// The X-Ctlive-Page-Count header's number; 0 when absent or not a number.
int ctLivePageCount(const std::string& headerValue);

// The event of "CTLiveEvent.txt"; false when it is not JSON.
[[nodiscard]] bool readCTLiveEvent(std::string_view text, std::string& id, std::string& name, std::string& date);
// The races of "CTLiveRaces.txt" (`event_race`); false when it is not JSON.
[[nodiscard]] bool readCTLiveRaces(std::string_view text, std::vector<CTLiveRace>& races);
// The column keys and descriptions of "CTLiveEventMetaColumns.txt", in key order.
struct CTLiveColumn {
    std::string key;
    std::string description;
};
[[nodiscard]] bool readCTLiveColumns(std::string_view text, std::vector<CTLiveColumn>& columns);

// A JSON reply that says it failed: its "status" member (at the top or in "job_progress")
// names an error. Words inside other members never count.
bool ctLiveReplyRefused(std::string_view text);

// One CSV page.
struct CTLivePage {
    bool errorReply = false;  // the header line holds "errorCode"
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // kept rows, blank lines left out
    int dropped = 0;                             // rows whose entry_status is WITHDRAWN or DEFERRED
    std::vector<std::string> droppedKeys;        // the first value of each of those
};
CTLivePage readCTLivePage(std::string_view text);

// The reply of a registration upload or of its job's progress.
struct CTLiveUploadReply {
    bool parsed = false;
    bool hasJob = false;
    std::string progressUrl;
    std::string status;  // the job's
    std::string rowsDone;
    std::string percentDone;
    struct Entry {
        std::string status;
        std::string entryId;
        std::string externalId;
        bool failed() const { return status.find("FAILURE") != std::string::npos; }
        std::string text;  // the element, indented, for the box of a rejected entry
    };
    bool hasEntries = false;
    std::vector<Entry> entries;
    bool finished() const { return status.find("FINISHED") != std::string::npos; }
};
CTLiveUploadReply readCTLiveUploadReply(std::string_view text);

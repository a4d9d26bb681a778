#include "online/results_upload_listing.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/serial_jobs.h"
#include "online/entrant_export.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "platform/settings_store.h"

#include <functional>
#include <mutex>

namespace {

// The uploads, one after the other; the pauses between chunks are a setting of the tests.
class ResultsUploadWorker {
public:
    void queue(std::function<void()> job) { jobs_.queue(std::move(job)); }
    bool waitIdle(std::chrono::milliseconds deadline) { return jobs_.waitIdle(deadline); }
    ResultsUploadPauses pauses() {
        std::lock_guard lock(mutex_);
        return pauses_;
    }
    void setPauses(const ResultsUploadPauses& pauses) {
        std::lock_guard lock(mutex_);
        pauses_ = pauses;
    }

private:
    std::mutex mutex_;
    ResultsUploadPauses pauses_;
    SerialJobs jobs_;
};

ResultsUploadWorker& worker() {
    static ResultsUploadWorker w;
    return w;
}

void uploadListingResults(const std::string& setName, const std::string& eventName, bool csvImport,
                          const ResultsUploadPauses& pauses) {
    std::shared_ptr<ServiceClient> client = raceOnlineClient(OnlineService::RunSignUp);
    if (!client || !client->signedIn()) {
        infoBox("You must sign in to RunSignUp before uploading results");
        return;
    }
    const std::vector<OnlineRace> races = readChosenRace(OnlineService::RunSignUp);
    if (races.empty() || races.front().id.empty()) {
        warningBox("Please select a race before attempting to upload results.");
        return;
    }
    ResultSetTarget target{races.front().id, ""};
    for (const OnlineRaceEvent& e : races.front().events)
        if (platform::equalsNoCase(trimmedValue(e.name), trimmedValue(eventName))) target.eventId = e.id;
    if (target.eventId.empty()) {
        infoBox("%s", ("The race has no event named " + trimmedValue(eventName)).c_str());
        return;
    }
    if (csvImport) {
        const ResultsUploadOutcome out = uploadResultsFile(*client, target, 0, setName, true, pauses);
        DebugLog("uploadListingResults: %d rows of \"%s\" imported", out.rowsSent, setName.c_str());
        if (out.status != OnlineStatus::Ok) infoBox("%s", out.message.c_str());
        return;
    }
    long long setId = 0;
    const OnlineStatus found = findOrCreateResultSet(*client, target, setName, setId);
    if (found != OnlineStatus::Ok || setId <= 0) {
        infoBox("%s", ("The result set \"" + setName + "\" could not be found or created.").c_str());
        return;
    }
    const ResultsUploadOutcome out = uploadResultsFile(*client, target, setId, setName, false, pauses);
    DebugLog("uploadListingResults: %d rows of \"%s\" accepted", out.rowsSent, setName.c_str());
    if (out.status != OnlineStatus::Ok) infoBox("%s", out.message.c_str());
}

}  // namespace

void queueListingResultsUpload(const std::string& setName, const std::string& eventName, bool csvImport) {
    ResultsUploadWorker& w = worker();
    const ResultsUploadPauses pauses = w.pauses();
    w.queue([setName, eventName, csvImport, pauses] { uploadListingResults(setName, eventName, csvImport, pauses); });
}

void setListingResultsPauses(const ResultsUploadPauses& pauses) { worker().setPauses(pauses); }

bool waitForListingResultsUploads(std::chrono::milliseconds deadline) { return worker().waitIdle(deadline); }

/*
 * Turns a RESULTS TO code into a queued upload. The calling thread picks the service and checks
 * the sign-in, the chosen race and the event; what passes goes to one shared worker as a job with
 * its own copies. The job finds or creates the result set, unless it is a CSV import, hands the
 * file to uploadResultsFile and shows a message on failure. The pauses are guarded by a mutex,
 * apart from the job queue.
 */
#include "online/uploads/results_upload_listing.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/serial_jobs.h"
#include "online/uploads/entrant_export.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "platform/settings_store.h"

#include <functional>
#include <mutex>
#include <optional>

namespace {

// The uploads, one after the other; the pauses between chunks are a setting of the tests.
class ResultsUploadWorker {
public:
    // Boxes of a job come as notices: race close may be waiting for the job.
    void queue(std::function<void()> job) {
        jobs_.queue([job = std::move(job)] {
            const NoticeBoxesScope noticesOnly;
            job();
        });
    }
    void stop() { jobs_.stop(); }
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

// Made at the first call and shared by queueing, pauses and stopping, so uploads asked for by
// different listings still run one at a time.
ResultsUploadWorker& worker() {
    static ResultsUploadWorker w;
    return w;
}

// Codes 6 and 8 both go to RunSignUp; the caller tells them apart by testing for 8, the CSV
// import.
std::optional<OnlineService> serviceOfResultsTo(int resultsTo) {
    switch (resultsTo) {
    case 4: return OnlineService::MyLaps;
    case 6:
    case 8: return OnlineService::RunSignUp;
    case 7: return OnlineService::QuoravelResults;
    default: return std::nullopt;
    }
}

void uploadListingResults(ServiceClient& client, const ResultSetTarget& target, const std::string& setName,
                          bool csvImport, const ResultsUploadPauses& pauses) {
    // A CSV import goes by the set's name, so no set is looked up and the id is passed as 0.
    if (csvImport) {
        const ResultsUploadOutcome out = uploadResultsFile(client, target, 0, setName, true, pauses);
        DebugLog("uploadListingResults: %d rows of \"%s\" imported", out.rowsSent, setName.c_str());
        if (out.status != OnlineStatus::Ok) infoBox("%s", out.message.c_str());
        return;
    }
    long long setId = 0;
    const OnlineStatus found = findOrCreateResultSet(client, target, setName, setId);
    // An Ok status alone is not enough: an id of 0 or less gives no set to post to.
    if (found != OnlineStatus::Ok || setId <= 0) {
        infoBox("%s", ("The result set \"" + setName + "\" could not be found or created.").c_str());
        return;
    }
    const ResultsUploadOutcome out = uploadResultsFile(client, target, setId, setName, false, pauses);
    DebugLog("uploadListingResults: %d rows of \"%s\" accepted", out.rowsSent, setName.c_str());
    if (out.status != OnlineStatus::Ok) infoBox("%s", out.message.c_str());
}

}  // namespace

bool queueListingResultsUpload(int resultsTo, const std::string& setName, const std::string& eventName) {
    const std::optional<OnlineService> service = serviceOfResultsTo(resultsTo);
    if (!service) return false;
    std::shared_ptr<ServiceClient> client = raceOnlineClient(*service);
    if (!client || !client->signedIn()) {
        infoBox("%s", ("You must sign in to " + std::string(onlineServiceInfo(*service).name) +
                       " before uploading results")
                          .c_str());
        return false;
    }
    const std::vector<OnlineRace> races = readChosenRace(*service);
    if (races.empty() || races.front().id.empty()) {
        warningBox("Please select a race before attempting to upload results.");
        return false;
    }
    // Only the first chosen race is used. The loop does not stop at a match, so of several events
    // whose trimmed names agree apart from case, the last one gives the id.
    ResultSetTarget target{races.front().id, ""};
    for (const OnlineRaceEvent& e : races.front().events)
        if (platform::equalsNoCase(trimmedValue(e.name), trimmedValue(eventName))) target.eventId = e.id;
    if (target.eventId.empty()) {
        infoBox("%s", ("The race has no event named " + trimmedValue(eventName)).c_str());
        return false;
    }
    ResultsUploadWorker& w = worker();
    // Read now and not in the job: a later setListingResultsPauses affects only uploads queued
    // after it.
    const ResultsUploadPauses pauses = w.pauses();
    const bool csvImport = resultsTo == 8;
    // Captured by value, because the job outlives this call; the shared pointer keeps the client
    // alive until the job is done.
    w.queue([client, target, setName, csvImport, pauses] {
        uploadListingResults(*client, target, setName, csvImport, pauses);
    });
    return true;
}

void setListingResultsPauses(const ResultsUploadPauses& pauses) { worker().setPauses(pauses); }

void stopListingResultsUploads() { worker().stop(); }

bool waitForListingResultsUploads(std::chrono::milliseconds deadline) { return worker().waitIdle(deadline); }

#include "online/results_upload_listing.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "online/entrant_export.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "platform/settings_store.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// One worker thread at a time: it runs while uploads are queued and ends when none is left
// (its TLS state goes with it); the program's end joins it.
class ResultsUploadWorker {
public:
    ~ResultsUploadWorker() {
        std::unique_lock lock(mutex_);
        jobs_.clear();
        idle_.wait(lock, [this] { return !running_; });
        if (thread_.joinable()) thread_.join();
    }
    void queue(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (running_) return;
        if (thread_.joinable()) thread_.join();
        running_ = true;
        thread_ = std::thread([this] { loop(); });
    }
    bool waitIdle(std::chrono::milliseconds deadline) {
        std::unique_lock lock(mutex_);
        if (!idle_.wait_for(lock, deadline, [this] { return !running_; })) return false;
        if (thread_.joinable()) thread_.join();
        return true;
    }
    ResultsUploadPauses pauses() {
        std::lock_guard lock(mutex_);
        return pauses_;
    }
    void setPauses(const ResultsUploadPauses& pauses) {
        std::lock_guard lock(mutex_);
        pauses_ = pauses;
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (!jobs_.empty()) {
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
        running_ = false;
        idle_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    ResultsUploadPauses pauses_;
    std::thread thread_;
};

ResultsUploadWorker& worker() {
    static ResultsUploadWorker w;
    return w;
}

void uploadListingResults(const std::string& setName, const std::string& eventName,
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

void queueListingResultsUpload(const std::string& setName, const std::string& eventName) {
    ResultsUploadWorker& w = worker();
    const ResultsUploadPauses pauses = w.pauses();
    w.queue([setName, eventName, pauses] { uploadListingResults(setName, eventName, pauses); });
}

void setListingResultsPauses(const ResultsUploadPauses& pauses) { worker().setPauses(pauses); }

bool waitForListingResultsUploads(std::chrono::milliseconds deadline) { return worker().waitIdle(deadline); }

/*
 * Sends single entrant records to the race's online service in the background. queueEntrantUpload
 * picks the service, loads the row, settles the race and event ids and builds the export text,
 * then hands a job to one shared worker. The worker's thread takes jobs in the order they were
 * queued and sends them one at a time through uploadParticipantChunk, while a mutex guards its
 * queue and flags. stopEntrantUploads and waitForEntrantUploads act on that same worker.
 */
#include "online/entrant_sync_upload.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/sync_switches.h"
#include "online/online_profile.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "platform/settings_store.h"
#include "racedb/delimited_export.h"
#include "racedb/record_store.h"

#include "core/dictionary.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct EntrantJob {
    std::shared_ptr<ServiceClient> client;
    UploadForm form;
    std::string raceId;
    std::string eventId;
    EntrantRow row;
    std::string document;
};

class EntrantUploadWorker {
public:
    ~EntrantUploadWorker() { stop(); }

    void submit(EntrantJob job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // The thread is started by the first job, and again by a job that follows stop(), which is
        // why stopping_ is reset here. The new thread blocks in run() until this lock is released,
        // so it finds the job already queued.
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear();
            wake_.notify_all();
        }
        // The join comes after the lock is released, because run() needs the mutex to see
        // stopping_ and leave. An upload already under way is finished first; jobs still queued
        // have been dropped.
        if (thread_.joinable()) thread_.join();
    }

    bool waitIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, timeout, [this] { return jobs_.empty() && !busy_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            EntrantJob job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock that removes the job, so waitIdle never takes an empty queue
            // for idle while the last upload is still running.
            busy_ = true;
            // The upload runs unlocked, so submit() and waitIdle() are not held up by the network.
            lock.unlock();
            const ChunkResult r =
                uploadParticipantChunk(*job.client, job.form, job.raceId, job.eventId, {job.row}, job.document, false);
            if (r.kind != ChunkResult::Kind::Accepted)
                DebugLog("EntrantUploadWorker::run: record %d was not taken", job.row.record);
            lock.lock();
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
        busy_ = false;
        idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<EntrantJob> jobs_;
    std::thread thread_;
    bool stopping_ = false;
    bool busy_ = false;
};

EntrantUploadWorker& worker() {
    static EntrantUploadWorker w;
    return w;
}

}  // namespace

bool queueEntrantUpload(const UploadForm& form, int record) {
    const bool runSignUp = syncSwitch(SyncService::RunSignUp);
    const bool results = syncSwitch(SyncService::Results);
    if (!runSignUp && !results) return false;
    // RunSignUp wins when both switches are on, so one call queues for one service.
    const OnlineService service = runSignUp ? OnlineService::RunSignUp : OnlineService::QuoravelResults;
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    if (!client || !client->signedIn()) {
        DebugLog("queueEntrantUpload: not signed in to %s", onlineServiceInfo(service).name);
        return false;
    }
    std::vector<int> one{record};
    std::vector<EntrantRow> rows;
    if (!loadEntrantRows(&one, rows) || rows.empty()) return false;
    const EntrantRow& row = rows.front();
    std::string eventName = form.eventField ? form.eventField->textOf(row.image) : std::string();
    if (runSignUp && eventName.empty()) {
        infoBox("This entrant does not have a %s assigned.",
                form.eventMappedLabel.empty() ? "event_name" : form.eventMappedLabel.c_str());
        return false;
    }
    const std::vector<OnlineRace> races = readChosenRace(service);
    if (races.empty() || races.front().id.empty()) {
        DebugLog("queueEntrantUpload: no race with an id is selected for %s", onlineServiceInfo(service).name);
        return false;
    }
    const OnlineRace& race = races.front();
    std::string eventId;
    // The event id is looked for in three places: the entrant's own id field, the race's event of
    // the same name, then the race's first event. A field text of "0412" gives "412"; an empty
    // text or "0" gives 0 from atoll and moves on to the name.
    if (form.eventIdField) {
        const std::string text = form.eventIdField->textOf(row.image);
        const long long number = std::atoll(text.c_str());
        if (number > 0) eventId = std::to_string(number);
    }
    if (eventId.empty()) {
        for (const OnlineRaceEvent& e : race.events)
            if (!eventName.empty() && platform::equalsNoCase(trimmedValue(e.name), eventName))
                eventId = e.id;
    }
    if (eventId.empty() && !race.events.empty()) eventId = race.events.front().id;
    if (eventId.empty()) return false;

    ExportOptions options;
    options.isoDates = true;
    options.mode = runSignUp ? ExportMode::RunSignUpRegistrations : ExportMode::ResultsService;
    options.currentYear2 = currentTwoDigitYear();
    const Dictionary fields(raceFolder + "RunSignUp_fields_mapping.ini");
    const Dictionary headers(raceFolder + "RunSignUp_header_mapping.ini");
    EntrantJob job;
    // The text is completed here, while the two dictionaries passed by address are alive; the
    // worker gets only the result.
    job.document = exportEntrants(form.columns, rows, options, ExportMappings{&fields, &headers});
    job.client = std::move(client);
    job.form = form;
    job.raceId = race.id;
    job.eventId = eventId;
    job.row = row;
    worker().submit(std::move(job));
    return true;
}

void forgetEntrantRegistration(int record) {
    if (registrationIds().size() == 0 || record < 0 || record >= registrationIds().size()) return;
    // With no id stored there is nothing to forget, and the profile is not saved.
    if (registrationIds().get(record).empty()) return;
    registrationIds().put(record, "");
    (void)saveRaceProfile();
}

void stopEntrantUploads() { worker().stop(); }

bool waitForEntrantUploads(std::chrono::milliseconds timeout) { return worker().waitIdle(timeout); }

/*
 * Uploads a single saved entrant in the background. queueEntrantUpload does its checks and builds
 * the document on the caller's thread: switch, sign-in, live record, chosen race, event. What the
 * request needs is then copied into an EntrantJob for the one worker, which also runs the jobs of
 * queueEntrantJob, so both kinds keep their common order. A true result means queued, not
 * accepted; a refusal shows up only in the debug log.
 */
#include "online/uploads/entrant_sync_upload.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/serial_jobs.h"
#include "core/sync_switches.h"
#include "online/online_profile.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "platform/settings_store.h"
#include "racedb/delimited_export.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"

#include "core/dictionary.h"

#include <cstdlib>

namespace {

// Holds its data by value, since the job runs after the caller has returned; the shared pointer
// keeps the client alive even if it is dropped meanwhile.
struct EntrantJob {
    std::shared_ptr<ServiceClient> client;
    UploadForm form;
    std::string raceId;
    std::string eventId;
    EntrantRow row;
    std::string document;
};

// The one-entrant uploads, one after the other.
class EntrantUploadWorker {
public:
    void submit(EntrantJob job) {
        jobs_.queue([job = std::move(job)] {
            const ChunkResult r =
                uploadParticipantChunk(*job.client, job.form, job.raceId, job.eventId, {job.row}, job.document, false);
            // The outcome is only logged: nothing is queued again, and the data-entry user is not
            // interrupted.
            if (r.kind != ChunkResult::Kind::Accepted)
                DebugLog("EntrantUploadWorker::submit: record %d was not taken", job.row.record);
        });
    }
    void run(std::function<void()> job) {
        jobs_.queue([job = std::move(job)] {
            // The scope is opened inside the job, so it covers the job's run on the worker and not
            // the moment of queueing.
            const NoticeBoxesScope noticesOnly;
            job();
        });
    }
    void stop() { jobs_.stop(); }
    bool waitIdle(std::chrono::milliseconds timeout) { return jobs_.waitIdle(timeout); }

private:
    SerialJobs jobs_;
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
    // With both switches on, RunSignUp wins and the results service gets nothing from this call.
    const OnlineService service = runSignUp ? OnlineService::RunSignUp : OnlineService::QuoravelResults;
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    if (!client || !client->signedIn()) {
        DebugLog("queueEntrantUpload: not signed in to %s", onlineServiceInfo(service).name);
        return false;
    }
    std::vector<int> one{record};
    std::vector<EntrantRow> rows;
    // A deleted record or a number out of range gives no row, and so no upload.
    if (!loadEntrantRows(&one, rows) || rows.empty()) return false;
    const EntrantRow& row = rows.front();
    std::string eventName = form.eventField ? form.eventField->textOf(row.image) : std::string();
    // Only RunSignUp insists on an event name; for the results service an empty one falls through
    // to the other ways of finding the event.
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
    if (form.eventIdField) {
        const std::string text = form.eventIdField->textOf(row.image);
        // Text without a leading number reads as 0 and counts as no id; "00123" becomes "123".
        const long long number = std::atoll(text.c_str());
        if (number > 0) eventId = std::to_string(number);
    }
    if (eventId.empty()) {
        // Runs only when the id field gave nothing. The loop does not stop at a match, so of
        // several events with the same name the last one is taken.
        for (const OnlineRaceEvent& e : race.events)
            if (!eventName.empty() && platform::equalsNoCase(trimmedValue(e.name), eventName))
                eventId = e.id;
    }
    // Last resort: the first event of the chosen race.
    if (eventId.empty() && !race.events.empty()) eventId = race.events.front().id;
    if (eventId.empty()) return false;

    ExportOptions options;
    options.isoDates = true;
    options.mode = runSignUp ? ExportMode::RunSignUpRegistrations : ExportMode::ResultsService;
    // Set here because exportEntrants is called directly, without exportRaceEntrants to fill in
    // the year.
    options.currentYear2 = currentTwoDigitYear();
    const Dictionary fields(raceFiles().openForReading("RunSignUp_fields_mapping.ini"));
    const Dictionary headers(raceFiles().openForReading("RunSignUp_header_mapping.ini"));
    EntrantJob job;
    job.document = exportEntrants(form.columns, rows, options, ExportMappings{&fields, &headers});
    job.client = std::move(client);
    job.form = form;
    job.raceId = race.id;
    job.eventId = eventId;
    job.row = row;
    worker().submit(std::move(job));
    return true;
}

void queueEntrantJob(std::function<void()> job) { worker().run(std::move(job)); }

void forgetEntrantRegistration(int record) {
    // Bounds are checked first, as the id table may be empty or shorter than the record number.
    if (registrationIds().size() == 0 || record < 0 || record >= registrationIds().size()) return;
    // An id that is already empty needs no change, which spares a save of the profile.
    if (registrationIds().get(record).empty()) return;
    registrationIds().put(record, "");
    (void)saveRaceProfile();
}

void stopEntrantUploads() { worker().stop(); }

bool waitForEntrantUploads(std::chrono::milliseconds timeout) { return worker().waitIdle(timeout); }

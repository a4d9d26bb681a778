/*
 * Sends a finished listing report to the service its code names. queueListingReport makes the
 * checks on the caller's thread, where a box can still explain a refusal, and reads JSON documents
 * before it returns. The posting itself is queued on one worker, so reports go out one at a time
 * in the order they were queued. There are three routes: a TFRRS meet, Pellmark PDF or text files,
 * and the custom report for everything else.
 */
#include "online/uploads/listing_reports.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_files.h"
#include "core/message_boxes.h"
#include "core/serial_jobs.h"
#include "online/online_race_choice.h"
#include "online/uploads/pellmark_report_files.h"
#include "online/race_online_clients.h"
#include "online/uploads/tfrrs_report.h"

#include <functional>
#include <mutex>
#include <optional>

namespace {

constexpr const char* kSignInFirst = "Before sending a report to the web\nyou must first sign in.";

// The reports, one after the other; the pauses between chunks are a setting of the tests.
class ReportWorker {
public:
    void queue(std::function<void()> job) { jobs_.queue(std::move(job)); }
    void stop() { jobs_.stop(); }
    bool waitIdle(std::chrono::milliseconds deadline) { return jobs_.waitIdle(deadline); }
    CustomReportPauses pauses() {
        // The pauses are set and read under the lock and handed out as a copy, so a caller never
        // holds a reference into the shared value.
        std::lock_guard lock(mutex_);
        return pauses_;
    }
    void setPauses(const CustomReportPauses& pauses) {
        std::lock_guard lock(mutex_);
        pauses_ = pauses;
    }

private:
    std::mutex mutex_;
    CustomReportPauses pauses_;
    SerialJobs jobs_;
};

ReportWorker& worker() {
    static ReportWorker w;
    return w;
}

// A code not listed here gives nullopt, and queueListingReport then returns false without a box.
std::optional<OnlineService> serviceOfCode(int code) {
    switch (code) {
    case 3: return OnlineService::MyLaps;
    case 5: return OnlineService::RunSignUp;
    case 7: return OnlineService::QuoravelResults;
    case 12: return OnlineService::Tfrrs;
    case 13: return OnlineService::Pellmark;
    default: return std::nullopt;
    }
}

// The worker tells with a notice: it never waits for a person, so closing the race (which
// waits for the worker on the window thread) cannot wait for a box.
void tell(int level, const std::string& text) {
    if (!text.empty()) NOTICE(level, QV_HERE, "%s", text.c_str());
}

}  // namespace

bool queueListingReport(const ListingReport& report) {
    constexpr const char* kMethod = "queueListingReport";
    const std::optional<OnlineService> service = serviceOfCode(report.code);
    if (!service) return false;
    std::shared_ptr<ServiceClient> client = raceOnlineClient(*service);
    if (!client || !client->signedIn()) {
        infoBox("%s", kSignInFirst);
        return false;
    }
    ReportWorker& w = worker();
    // TFRRS is handled before the race choice because its post takes no race id; the other
    // services need a chosen race.
    if (*service == OnlineService::Tfrrs) {
        // The meet is read now: the next listing may write the same file.
        const Json::Value meet = readJson(report.destination);
        const std::string file = report.destination;
        w.queue([client, file, meet] {
            const TfrrsReportOutcome out = postTfrrsMeet(*client, meet, file);
            // Success is told here too, at level 3; the other two routes speak only on failure.
            tell(out.status == OnlineStatus::Ok ? 3 : 1, out.text);
        });
        return true;
    }
    const std::vector<OnlineRace> races = readChosenRace(*service);
    if (races.empty() || races.front().id.empty()) {
        infoBox("You must select an event first");
        return false;
    }
    const std::string raceId = races.front().id;
    logWrite(3, kMethod, __LINE__, "Processing race id '" + raceId + "'");
    // A Pellmark report with neither flag set goes on to the JSON route below. With both set, the
    // PDF branch is taken.
    if (*service == OnlineService::Pellmark && (report.pdf || report.text)) {
        std::vector<int> ids;
        std::string message;
        if (report.pdf) {
            // The pairing fills the ids for the PDF files, or the message when it fails.
            if (!pairPellmarkSubEvents(report.files.size(), report.subEventIds, report.lastSubEventId, ids, message)) {
                infoBox("%s", message.c_str());
                return false;
            }
        } else if (report.files.size() != report.subEventIds.size()) {
            // Text files need exactly one results race each: 3 files for 2 races send nothing, as
            // there is no telling which file belongs where.
            message = "The listing wrote " + std::to_string(report.files.size()) + " text files for " +
                      std::to_string(report.subEventIds.size()) + " Pellmark results races; nothing was sent.";
            logWrite(1, kMethod, __LINE__, message);
            infoBox("%s", message.c_str());
            return false;
        } else {
            ids = report.subEventIds;
        }
        const PellmarkFileKind kind = report.pdf ? PellmarkFileKind::Pdf : PellmarkFileKind::Text;
        // Copied because the job runs after this call, when the caller's report may be gone.
        const std::vector<std::string> files = report.files;
        w.queue([client, raceId, kind, files, ids] {
            const PellmarkFilesOutcome out = postPellmarkFiles(*client, raceId, kind, files, ids);
            if (out.status != OnlineStatus::Ok) tell(1, out.message);
        });
        return true;
    }
    // The document is read now: every listing run writes the same temporary file.
    const Json::Value document = readJson(report.destination);
    const std::string file = report.destination;
    // Taken at queueing time, so a later setListingReportPauses affects only reports queued after
    // it.
    const CustomReportPauses pauses = w.pauses();
    // The true returned below means queued; how the post went is known only to the worker, which
    // tells a failure by notice.
    w.queue([client, raceId, document, file, pauses] {
        const CustomReportOutcome out = postCustomReportDocument(*client, raceId, document, file, pauses);
        if (out.status != OnlineStatus::Ok) tell(1, out.message);
    });
    return true;
}

void stopListingReports() { worker().stop(); }

bool waitForListingReports(std::chrono::milliseconds deadline) { return worker().waitIdle(deadline); }

void setListingReportPauses(const CustomReportPauses& pauses) { worker().setPauses(pauses); }

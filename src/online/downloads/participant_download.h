#pragma once
// The registration download of the RunSignUp family (RunSignUp, the results service, MyLaps)
// and of ZapEvent (CSV pages, zapevent_csv.h):
// pages of participants fetched one after the other over the client's kept connection, each
// participant converted and mapped through the race's mapping file, and the records of a page
// written into the race's data file together at its end: a page that fails or is cancelled
// leaves the race as it was. The mapping file is written once, when the run ends, with the
// decisions of its finished pages. Runs on a worker;
// the mapping question goes through the given FieldQuestion. Replies stay in memory: no
// participant's data lands in a file other than the race's own.
//
// The RunSignUp family pages by the service's registration-id order (each page after the
// last id read), so a registration that leaves the list between two pages never moves
// another into a page already read. The run ends at a page that held fewer participants
// than the page size. The new stamp is the newest "last_modified" read, bounded by the service's
// clock at the run's first reply and what the stamps read say of it (stamp_bounds.h): a change
// made while the run reads may lie in a page already read. The caller keeps it only after a
// complete run: a cancelled or failed run keeps the old stamps.

#include "online/downloads/field_mapping.h"
#include "online/downloads/page_passes.h"
#include "online/downloads/participant_json.h"
#include "online/clients/race_lists.h"
#include "online/clients/service_client.h"
#include "online/downloads/stamp_bounds.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct FieldDef;

// The pause a run takes after each page it shows in the wait dialog: the service's 500 ms
// until set (tests and benchmarks set none).
std::chrono::milliseconds downloadPagePause();
void setDownloadPagePause(std::chrono::milliseconds pause);

struct ParticipantDownload {
    OnlineService service = OnlineService::RunSignUp;
    std::string raceId;
    std::string raceName;  // RTRT names its events by it
    // Every event of the race (the names written into the records).
    std::vector<OnlineRaceEvent> events;
    // The events downloaded, by id.
    std::vector<std::string> eventIds;
    // Participants changed after this time (Unix seconds) are fetched; 0 for all.
    int stamp = 0;
    // ZapEvent: participants after this id are fetched; 0 for all.
    int afterId = 0;
    // Only what changed since the last run (RaceEntry, RTRT, imATHLETE); the text stamp kept
    // after it ("lasta": RaceEntry's and SignMeUp's last_modified, RTRT's marker; Eventbrite's,
    // GetMeRegistered's and Pellmark's stamp, "" or "0" for all).
    bool incremental = false;
    std::string marker;
    // ActiveWorks: registrations after this time in milliseconds (0 for all); its race's root
    // event number.
    long long stampMs = 0;
    std::string rootEventNumber;
    // Eventbrite: the continuation token of the page asked for ("" for page numbers).
    std::string continuation;
    int pageSize = 250;
    // Run the removed-registrations pass first (the first run of an incremental download),
    // for these events (the downloaded ones when empty).
    bool removedPass = false;
    std::vector<std::string> removedEventIds;
    // The pause after each page while a wait dialog (pageDone) shows the count.
    std::chrono::milliseconds pagePause = downloadPagePause();
    // Told after each page: the event's name ("" for several) and the records written so far
    // in this run. For the wait dialog's lines; none without one.
    std::function<void(const std::string& event, int written)> pageDone;
    // RTRT's refusal of a page, for the wait dialog's bottom line. Without one (the sync
    // download) the refusal is only logged: RTRT's refusals never come as a box.
    std::function<void(const std::string& refusal)> refusalLine;
};

struct DownloadOutcome {
    enum class End { Done, Cancelled, Failed };
    End end = End::Failed;
    int written = 0;          // registrations stored, each once however often it was read
    int highestModified = 0;  // the new stamp (see above), at least the stamp
    int highestId = 0;        // ZapEvent: the highest participant id seen, at least afterId
    std::string marker;       // the newest text stamp seen, at least the run's
    long long latestMs = 0;   // ActiveWorks: the latest modified date seen, at least stampMs
    int pages = 0;            // pages fetched
    std::string failure;      // Failed: what went wrong, in words for the timer
};

// Sign-ins after the service said the session expired, within one run: more than three in a
// row without a page read between them end the run.
struct ExpiredSessions {
    int inARow = 0;
};
// Signs in again with the stored login after an expired session; false (with the reason in
// `failure`) when that fails or happened too often in a row.
bool signInAgain(ServiceClient& client, ExpiredSessions& expired, std::string& failure);

// A service id that may go into a request as it is: 1 to 20 decimal digits.
bool isDecimalId(const std::string& text);

// Signs the client in with the login and password stored for its service; false without them
// or when the service refuses them (the reason, in words, in `failure` when given).
bool signInWithStoredLogin(ServiceClient& client, std::string* failure = nullptr);

// The RegSystem code of a download service; 0 for a service this download does not serve.
int downloadRegSystem(OnlineService service);

// The path and query of the page after registration id `afterId` (0: the first page); ""
// when an id cannot be sent.
std::string participantPagePath(const ParticipantDownload& run, const ServiceClient::Session& session,
                                long long afterId, const std::vector<std::string>& includes);


// What one reply page of the RunSignUp family holds.
struct ParticipantPage {
    enum class Kind { Blocks, Unreadable, Empty, Malformed, ServiceError };
    Kind kind = Kind::Unreadable;
    int errorCode = 0;      // the service's "error_code" (6: the session expired)
    std::string errorText;  // its "error_msg"
    struct Block {
        std::string eventId;
        PageValue participants;  // null when the block had none
    };
    std::vector<Block> blocks;
    // Participants in the page (the paging counts them, written or not).
    int participants = 0;
    // The reply's tree, which the blocks' values belong to.
    std::shared_ptr<const PageTree> tree;
};
ParticipantPage readParticipantPage(std::string_view reply);
// The same of a reply already read (null: it did not parse).
ParticipantPage readParticipantPage(std::shared_ptr<const PageTree> tree);

// The registration id the page after a full page starts from: of each event block, the last
// id it holds; the least of them (a block's list may go on past another's). nullopt when the
// page's ids are not in ascending order after `afterId`, or it gives none. A short page, the
// last, gives `afterId`.
std::optional<long long> nextRegistrationId(const ParticipantPage& page, long long afterId, int pageSize);

// Ends a run that did not end whole: the reason (what failed, in words, never a secret) is
// kept for the sync's state and logged, and the box names it and tells the timer that the
// download can be run again.
DownloadOutcome& downloadFailed(DownloadOutcome& outcome, std::string reason);

// After a page: the run's pause while its wait dialog shows the count (none without a dialog
// or once cancelled).
void pauseAfterPage(const ParticipantDownload& run, const std::atomic<bool>& cancelled);

// Runs the download. Boxes tell the user what failed.
DownloadOutcome downloadParticipants(ServiceClient& client, const ParticipantDownload& run, FieldDef* form,
                                     FieldQuestion ask, const std::atomic<bool>& cancelled);

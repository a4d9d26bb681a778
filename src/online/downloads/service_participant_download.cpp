// The registration download of the services of service_participant_pages.h: page after page,
// each participant converted, mapped and written as the RunSignUp family's are.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/instants.h"
#include "core/json_files.h"
#include "core/json_number.h"
#include "core/message_boxes.h"
#include "core/secret_scrub.h"
#include "online/downloads/downloaded_records.h"
#include "online/downloads/page_passes.h"
#include "online/downloads/participant_json.h"
#include "online/downloads/pellmark_teams.h"
#include "online/clients/race_lists.h"
#include "online/downloads/service_participant_pages.h"
#include "online/downloads/text_stamps.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace {

using S = OnlineService;

std::string eventNameOf(const ParticipantDownload& run, const std::string& id) {
    for (const OnlineRaceEvent& event : run.events)
        if (event.id == id) return event.name;
    return {};
}

// A run by page numbers that cannot be sure it read every registration the service lists: a
// page that brought nothing new (pageNumber), or a list still moving in its last pass (0). The
// timer is told; the stamps stay.
DownloadOutcome& notSure(DownloadOutcome& outcome, OnlineService service, int pageNumber) {
    const PagesNotSure words = pagesNotSure(onlineServiceInfo(service).name, pageNumber);
    outcome.failure = words.failure;
    infoBox("%s", words.box.c_str());
    outcome.end = DownloadOutcome::End::Failed;
    return outcome;
}

// An Eventbrite attendee who is no entrant (any more): cancelled, refunded, or in the status
// "Not Attending" or "Deleted" (the service's attendee object).
bool attendeeWithdrawn(const Json::Value& attendee) {
    const auto flag = [&](const char* name) { return attendee[name].isBool() && attendee[name].asBool(); };
    const Json::Value& status = attendee["status"];
    return flag("cancelled") || flag("refunded") ||
           (status.isString() && (status.asString() == "Not Attending" || status.asString() == "Deleted"));
}

// Eventbrite's ticket classes of the chosen event ("id" and "name" each).
Json::Value eventbriteTicketClasses() {
    const Json::Value event = readRaceJson(singleRaceFileName(S::Eventbrite));
    return event.isObject() && event["ticket_classes"].isArray() ? event["ticket_classes"] : Json::Value();
}

// Eventbrite's attendee: its profile, the bib number, the ticket's name and the answers to
// the questions.
bool convertAttendee(const Json::Value& attendee, const Json::Value& ticketClasses, const ParticipantValueSink& sink) {
    if (attendee["profile"].isObject()) {
        DebugLog("downloadServiceParticipants: processJsonTree recursively");
        if (!processJsonTree("profile", attendee["profile"], 5, sink)) return false;
    }
    if (!attendee["assigned_number"].isNull() && !processJsonValue("assigned_number", attendee["assigned_number"], 5, sink))
        return false;
    if (attendee["ticket_class_id"].isString())
        for (const Json::Value& ticket : ticketClasses)
            if (ticket.isObject() && pageValueText(ticket["id"]) == attendee["ticket_class_id"].asString() &&
                !processJsonValue("ticket_type", ticket["name"], 5, sink))
                return false;
    if (attendee["profile"].isObject() && attendee["answers"].isArray())
        for (const Json::Value& answer : attendee["answers"])
            if (answer.isObject() && answer["question"].isString() && answer.isMember("answer") &&
                !processJsonValue(answer["question"].asString(), answer["answer"], 5, sink))
                return false;
    return true;
}

// The participant's own fields, then what the service adds to them.
void convertParticipant(const ParticipantDownload& run, const Json::Value& participant, const std::string& id,
                        const Json::Value& ticketClasses, bool pellmarkTeams, int regSystem,
                        const ParticipantValueSink& sink) {
    if (run.service == S::Eventbrite) {
        if (!id.empty() && !sink(participantIdKey(run.service), id)) return;
        convertAttendee(participant, ticketClasses, sink);
        return;
    }
    if (!processJsonTree("", participant, regSystem, sink)) return;
    if (pellmarkTeams) addPellmarkTeam(participant, regSystem, sink);
}


// One run of downloadServiceParticipants, its steps in the order it takes them: the id field
// and what the service adds (prepare), then page after page: the request (fetch), the page's
// kind (take), its participants (store), the count shown, and which page comes next (follow);
// at the end the stamps kept (completed).
class ServiceRun {
public:
    ServiceRun(ServiceClient& client, const ParticipantDownload& asked, FieldDef* form, FieldQuestion ask,
               const std::atomic<bool>& cancelled);
    DownloadOutcome run();

private:
    // After a step: the run goes on, or it is over (the outcome says how).
    enum class Step { On, Over };
    // What follows a page.
    enum class Next { Page, End, Over };

    Step prepare();
    Step fetch(int pageNumber, ServicePage& page, ReplyClock& replyAt);
    Step take(const ServicePage& page, bool& listEnded);
    Step store(const ServicePage& page, ReplyClock replyAt, int& storedInPage);
    Step storeParticipant(const Json::Value& participant, ReplyClock replyAt, bool& stored);
    void noteStamp(const Json::Value& participant, const std::string& id, ReplyClock replyAt);
    void showCount(const ServicePage& page, int storedInPage);
    Next follow(const ServicePage& page, int pageNumber, bool listEnded);
    DownloadOutcome completed();
    Step over(DownloadOutcome::End end);
    Step failed(std::string reason);
    Step writeFailed();
    std::string serviceName() const { return onlineServiceInfo(run_.service).name; }

    ServiceClient& client_;
    ParticipantDownload run_;
    const std::atomic<bool>& cancelled_;
    const OnlineServiceInfo& info_;
    const int regSystem_;
    const bool numbered_;
    DownloadOutcome outcome_;
    FieldMapping mapping_;
    const KeptMappingSave saveMapping_;
    DownloadedRecords records_;
    const std::string idKey_;
    const std::string blank_;
    FieldDef* idField_ = nullptr;
    std::string pellmarkEvent_;  // Pellmark: the event downloaded, each participant's event
    Json::Value ticketClasses_;  // Eventbrite's
    bool pellmarkTeams_ = false;
    PagePasses passes_;
    StoredRegistrations stored_;
    RunClock clock_;
    TextStampBound textStamps_;
    StampOffsets offsets_;  // of the stamps in UTC (seconds, milliseconds, ISO texts)
    AheadStamps ahead_;
};

ServiceRun::ServiceRun(ServiceClient& client, const ParticipantDownload& asked, FieldDef* form, FieldQuestion ask,
                       const std::atomic<bool>& cancelled)
    : client_(client),
      run_(asked),
      cancelled_(cancelled),
      info_(onlineServiceInfo(asked.service)),
      regSystem_(downloadRegSystem(asked.service)),
      numbered_(info_.participantPaging == ParticipantPaging::Number),
      mapping_(form, raceFiles().pathForWriting(fieldMappingFileName(regSystem_)), regSystem_, std::move(ask)),
      saveMapping_(mapping_, "downloadServiceParticipants"),
      records_(form, false),
      idKey_(participantIdKey(asked.service)),
      blank_(records_.blankImage()),
      clock_(client) {
    run_.pageSize = servicePageSize(run_.service, run_.pageSize);
    outcome_.highestModified = asked.stamp;
    outcome_.marker = asked.marker;
    outcome_.latestMs = asked.stampMs;
}

DownloadOutcome ServiceRun::run() {
    if (prepare() == Step::Over) return outcome_;
    for (int pageNumber = 1;; ++pageNumber) {
        if (numbered_) pageNumber = passes_.page();
        ServicePage page;
        ReplyClock replyAt;
        bool listEnded = false;
        int storedInPage = 0;
        if (fetch(pageNumber, page, replyAt) == Step::Over || take(page, listEnded) == Step::Over ||
            store(page, replyAt, storedInPage) == Step::Over)
            return outcome_;
        mapping_.keepDecisions();
        showCount(page, storedInPage);
        const Next next = follow(page, pageNumber, listEnded);
        if (next == Next::Over) return outcome_;
        if (next == Next::End) break;
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Total downloaded: " + std::to_string(outcome_.written));
    return completed();
}

ServiceRun::Step ServiceRun::over(DownloadOutcome::End end) {
    outcome_.end = end;
    return Step::Over;
}

ServiceRun::Step ServiceRun::failed(std::string reason) {
    downloadFailed(outcome_, std::move(reason));
    return Step::Over;
}

ServiceRun::Step ServiceRun::writeFailed() {
    logWrite(LOG_ERROR, QV_HERE, __LINE__, "A record could not be written after " + std::to_string(outcome_.written));
    outcome_.failure = "a downloaded registration could not be written into the race";
    infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d", outcome_.written);
    return over(DownloadOutcome::End::Failed);
}

// The id field (a search field when mapped); Pellmark's event and Eventbrite's ticket classes.
ServiceRun::Step ServiceRun::prepare() {
    idField_ = mapping_.find(idKey_, idKey_);
    if (mapping_.cancelled()) return over(DownloadOutcome::End::Cancelled);
    if (idField_ && !idField_->isSearchField()) {
        infoBox("The \"%s\" field must be a search field.", idKey_.c_str());
        return Step::Over;
    }
    if (run_.service == S::Pellmark && !run_.eventIds.empty())
        pellmarkEvent_ = eventNameOf(run_, run_.eventIds.front());
    if (run_.service == S::Eventbrite) ticketClasses_ = eventbriteTicketClasses();
    return Step::On;
}

// One page asked for and read; Pellmark signs in again when its token expired, and loads its
// teams and team types before its first page.
ServiceRun::Step ServiceRun::fetch(int pageNumber, ServicePage& page, ReplyClock& replyAt) {
    if (cancelled_) return over(DownloadOutcome::End::Cancelled);
    if (run_.service == S::Pellmark) {
        std::string failure;
        if (client_.isTokenExpired() && !signInWithStoredLogin(client_, &failure)) return failed(failure);
        if (outcome_.pages == 0 && !loadPellmarkTeamTables(client_, run_.raceId, pellmarkTeams_, &failure))
            return failed(failure);
    }
    const ServiceClient::Session session = client_.session();
    const ServicePageRequest pageRequest = servicePageRequest(run_, session, pageNumber);
    if (pageRequest.path.empty())
        return failed(serviceName() + " cannot be asked: the race has no id it takes, or the sign-in lacks a part");
    platform::HttpRequest request;
    request.method = pageRequest.method;
    request.url = client_.serviceUrl(pageRequest.path);
    request.body = pageRequest.body;
    request.headers = serviceRequestHeaders(run_.service, ServiceSession{session.key, session.secret, {}, {}, {}});
    request.carriesSecret = true;
    platform::HttpReply reply;
    if (const OnlineStatus sent = client_.request(request, reply, "downloadServiceParticipants");
        sent != OnlineStatus::Ok)
        return failed(requestFailureText(run_.service, sent, reply));
    clock_.note(reply);
    replyAt = replyClock(reply);
    page = readServicePage(run_.service, reply.body);
    ++outcome_.pages;
    if (!page.notice.empty() && page.kind != ServicePage::Kind::Refused) infoBox("%s", page.notice.c_str());
    return Step::On;
}

// What the page is: participants, the end of the list, or the service's refusal.
ServiceRun::Step ServiceRun::take(const ServicePage& page, bool& listEnded) {
    switch (page.kind) {
    case ServicePage::Kind::Unreadable:
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Failed to read the registrations. The master JSON is invalid");
        return failed(serviceName() + "'s page was not JSON");
    case ServicePage::Kind::Refused:
        DebugLog("downloadServiceParticipants: %s refused the page: %s", serviceName().c_str(), page.message.c_str());
        // RTRT's refusals go on the wait dialog's line (or only into the log), never in a box.
        if (run_.service == S::Rtrt) {
            outcome_.failure = serviceName() + " refused the page: " + page.message;
            logWrite(LOG_ERROR, QV_HERE, __LINE__, "RTRT refused the page: " + page.message);
            if (run_.refusalLine) run_.refusalLine(scrubSecrets(page.message));
            return Step::Over;
        }
        return failed(serviceName() + " answered: " + page.message);
    case ServicePage::Kind::Empty:
        if (outcome_.pages == 1) infoBox("Nothing downloaded");
        listEnded = true;
        return Step::On;
    case ServicePage::Kind::Finished: listEnded = true; return Step::On;
    case ServicePage::Kind::Participants: return Step::On;
    }
    return Step::On;
}

ServiceRun::Step ServiceRun::store(const ServicePage& page, ReplyClock replyAt, int& storedInPage) {
    for (const Json::Value& participant : page.participants) {
        bool stored = false;
        if (storeParticipant(participant, replyAt, stored) == Step::Over) return Step::Over;
        storedInPage += stored;
    }
    return Step::On;
}

// One participant into its record (found by its id, else a new one). One read in an earlier
// page or pass is written again only when it changed.
ServiceRun::Step ServiceRun::storeParticipant(const Json::Value& participant, ReplyClock replyAt, bool& stored) {
    if (cancelled_) return over(DownloadOutcome::End::Cancelled);
    const std::string id = participant.isObject() ? pageValueText(participant[idKey_]) : std::string();
    const bool again = numbered_ && passes_.readBefore(id);
    if (!participant.isObject() || (again && id.empty())) return Step::On;
    std::string eventName = pellmarkEvent_;
    if (run_.service == S::TheDriven) {
        if (!participant.isMember("user")) return Step::On;
        const Json::Value& user = participant["user"];
        if (user.isObject()) eventName = eventNameOf(run_, pageValueText(user["event_id"]));
    }
    noteStamp(participant, id, replyAt);
    const std::string key = idField_ && !id.empty() ? searchKeyOf(*idField_, id, regSystem_) : std::string();
    const int record = id.empty() ? -1 : records_.find(idField_, key, id);
    // Read before but not found: not written then, or its id goes to no field.
    if (again && record < 0) return Step::On;
    std::string image = blank_;
    if (record >= 0 && !records_.read(record, image)) return failed("a record of the race could not be read");
    const std::string before = image;
    // A withdrawn attendee is not stored; one stored earlier is withdrawn as the removed
    // registrations are: its record deleted, its slot free.
    if (run_.service == S::Eventbrite && attendeeWithdrawn(participant)) {
        if (record < 0) return Step::On;
        image[0] = '\\';
        if (records_.write(record, image, "") != RecordStatus::Ok) return writeFailed();
        DebugLog("downloadServiceParticipants: attendee %s withdrawn from record %d", id.c_str(), record);
        return Step::On;
    }
    const ParticipantValueSink sink = [&](const std::string& n, const std::string& text) {
        mapping_.store(n, text, image);
        return !mapping_.cancelled();
    };
    if (!eventName.empty()) sink("event_name", eventName);
    if (!mapping_.cancelled())
        convertParticipant(run_, participant, id, ticketClasses_, pellmarkTeams_, regSystem_, sink);
    if (mapping_.cancelled()) return over(DownloadOutcome::End::Cancelled);
    if (image == blank_) return Step::On;  // nothing of it is imported
    if (again && image == before) return Step::On;
    if (records_.write(record, image, id) != RecordStatus::Ok) return writeFailed();
    stored_.add(id);
    outcome_.written = stored_.count();
    stored = true;
    return Step::On;
}

// Keeps the stamp a participant carries, from the reply the service sent at replyAt; of one
// stamped ahead of the service's clock the timer is told, and the bound holds it back.
void ServiceRun::noteStamp(const Json::Value& participant, const std::string& id, ReplyClock replyAt) {
    const Json::Value& stamp = participant[info_.stampMember];
    switch (info_.stamp) {
    case ServiceStamp::Text:
        if (stamp.isString() && textStamps_.note(id, stamp.asString(), replyAt) == TextStampBound::Noted::Ahead)
            ahead_.note(id, stamp.asString(), replyAt.at, !readTextStamp(stamp.asString())->zone);
        break;
    case ServiceStamp::UtcText: {
        const long long at = stamp.isString() ? isoUtcToUnix(stamp.asString()) : -1;
        if (at < 0) break;
        if (!offsets_.note(id, at, replyAt, 0)) ahead_.note(id, stamp.asString(), replyAt.at, false);
        if (stamp.asString() > outcome_.marker) outcome_.marker = stamp.asString();
        break;
    }
    case ServiceStamp::UnixSeconds: {
        const auto n = jsonInteger(stamp);
        if (!n || *n < INT32_MIN || *n > INT32_MAX) break;
        if (!offsets_.note(id, *n, replyAt, 0)) ahead_.note(id, unixToIsoUtc(*n), replyAt.at, false);
        outcome_.highestModified = std::max(outcome_.highestModified, static_cast<int>(*n));
        break;
    }
    case ServiceStamp::UnixMs: {
        const std::optional<double> v = jsonNumber<double>(stamp);
        if (!v || std::abs(*v) >= 9e18) break;
        const long long ms = static_cast<long long>(*v);
        const long long seconds = ms / 1000 - (ms % 1000 < 0);
        if (!offsets_.note(id, seconds, replyAt, 0)) ahead_.note(id, unixToIsoUtc(seconds), replyAt.at, false);
        outcome_.latestMs = std::max(outcome_.latestMs, ms);
        break;
    }
    case ServiceStamp::None:
    case ServiceStamp::ServiceClock:
    case ServiceStamp::ParticipantId: break;
    }
}

// The wait dialog's count after a page (the event's name when one is downloaded), then the
// pause that lets it be read. ActiveWorks' and Pellmark's empty last page shows the count a
// moment too; a page read again shows it only when it brought something.
void ServiceRun::showCount(const ServicePage& page, int storedInPage) {
    const bool showsCount = page.kind == ServicePage::Kind::Participants ||
                            (page.kind == ServicePage::Kind::Finished &&
                             (run_.service == S::ActiveWorks || run_.service == S::Pellmark));
    if (!showsCount || (passes_.pass() > 1 && storedInPage == 0)) return;
    if (run_.pageDone)
        run_.pageDone(run_.eventIds.size() == 1 ? eventNameOf(run_, run_.eventIds.front()) : "", outcome_.written);
    pauseAfterPage(run_, cancelled_);
}

// The page after this one: by number or offset (read again until the list stands still), by
// the token the page gave (Eventbrite), after its marker (RTRT), or none.
ServiceRun::Next ServiceRun::follow(const ServicePage& page, int pageNumber, bool listEnded) {
    const int participants = static_cast<int>(page.participants.size());
    if (numbered_) {
        switch (passes_.pageRead(participants, run_.pageSize, listEnded)) {
        case PagePasses::Next::Page: return Next::Page;
        case PagePasses::Next::Pass:
            // A later pass reads the whole list: the service's own "changed since the last run"
            // would leave out one that slid between the pages of the first.
            if (info_.countsRuns) run_.incremental = false;
            return Next::Page;
        case PagePasses::Next::Repeated: notSure(outcome_, run_.service, pageNumber); return Next::Over;
        case PagePasses::Next::Unsure: notSure(outcome_, run_.service, 0); return Next::Over;
        case PagePasses::Next::Done: return Next::End;
        }
    }
    if (listEnded) return Next::End;
    const std::string previousMarker = run_.marker;
    if (run_.service == S::Rtrt && !page.marker.empty()) run_.marker = outcome_.marker = page.marker;
    // SignMeUp sends everything at once: asking again would bring the same page. ESEO has
    // no paging. A full page asks for the next one, whatever was skipped in it.
    if (info_.participantPaging == ParticipantPaging::One || run_.pageSize <= 0) return Next::End;
    // Eventbrite tells what follows: a short page may have more behind it.
    if (page.paging) {
        // A token that does not move would ask for the same page again.
        if (!page.paging->more || (!run_.continuation.empty() && page.paging->continuation == run_.continuation))
            return Next::End;
        run_.continuation = page.paging->continuation;
        return Next::Page;
    }
    if (participants < run_.pageSize) return Next::End;
    if (run_.service == S::Rtrt) {
        // The next page starts after this one's marker; one that does not move ends the run.
        if (page.marker.empty() || page.marker == previousMarker) return Next::End;
        run_.incremental = true;
    }
    return Next::Page;
}

// A complete run's stamps stop before the service's clock at the run's first reply, as far as
// the stamps read allow (stamp_bounds.h): a change made while the run read may lie in a page
// read before it, and the next run asks again from there. Pellmark's and imATHLETE's
// participants carry no stamp: the run keeps that moment itself, less the most the stamps'
// clock may run behind it.
DownloadOutcome ServiceRun::completed() {
    const long long latest = clock_.latest();
    const long long last = latest + offsets_.bound(-kClockMargin, 0);
    switch (info_.stamp) {
    case ServiceStamp::Text: outcome_.marker = textStamps_.kept(latest, run_.marker); break;
    case ServiceStamp::UnixSeconds:
        outcome_.highestModified =
            static_cast<int>(std::min<long long>(boundedStamp(outcome_.highestModified, clock_, offsets_, run_.stamp),
                                                 INT32_MAX));
        break;
    case ServiceStamp::UnixMs:
        outcome_.latestMs = std::max(run_.stampMs, std::min(outcome_.latestMs, last * 1000));
        break;
    case ServiceStamp::UtcText:
        if (isoUtcToUnix(outcome_.marker) > last) outcome_.marker = std::max(run_.marker, unixToIsoUtc(last));
        break;
    case ServiceStamp::ServiceClock:
        outcome_.marker = std::max(run_.marker, unixToIsoUtc(latest - kClockMargin));
        break;
    case ServiceStamp::None:
    case ServiceStamp::ParticipantId: break;
    }
    ahead_.tell(client_);
    outcome_.end = DownloadOutcome::End::Done;
    return outcome_;
}

}  // namespace

DownloadOutcome downloadServiceParticipants(ServiceClient& client, const ParticipantDownload& asked, FieldDef* form,
                                            FieldQuestion ask, const std::atomic<bool>& cancelled) {
    if (downloadRegSystem(asked.service) == 0 || !form) {
        DownloadOutcome outcome;
        outcome.highestModified = asked.stamp;
        outcome.marker = asked.marker;
        outcome.latestMs = asked.stampMs;
        return outcome;
    }
    return ServiceRun(client, asked, form, std::move(ask), cancelled).run();
}

// The registration download of the services of service_participant_pages.h: page after page,
// each participant converted, mapped and written as the RunSignUp family's are.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/instants.h"
#include "core/json_files.h"
#include "core/json_number.h"
#include "core/message_boxes.h"
#include "online/downloads/downloaded_records.h"
#include "online/downloads/participant_json.h"
#include "online/downloads/pellmark_teams.h"
#include "online/clients/race_lists.h"
#include "online/downloads/service_participant_pages.h"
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

// Keeps the stamp a participant carries.
void noteStamps(OnlineService service, const Json::Value& participant, DownloadOutcome& outcome) {
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    const Json::Value& stamp = participant[info.stampMember];
    switch (info.stamp) {
    case ServiceStamp::Text:
    case ServiceStamp::UtcText:
        if (stamp.isString() && stamp.asString() > outcome.marker) outcome.marker = stamp.asString();
        break;
    case ServiceStamp::UnixSeconds: {
        const auto n = jsonInteger(stamp);
        if (n && *n >= INT32_MIN && *n <= INT32_MAX)
            outcome.highestModified = std::max(outcome.highestModified, static_cast<int>(*n));
        break;
    }
    case ServiceStamp::UnixMs: {
        const std::optional<double> v = jsonNumber<double>(stamp);
        if (v && std::abs(*v) < 9e18) outcome.latestMs = std::max(outcome.latestMs, static_cast<long long>(*v));
        break;
    }
    case ServiceStamp::None:
    case ServiceStamp::DownloadTime:
    case ServiceStamp::ParticipantId: break;
    }
}

// A complete run's stamps of the Unix-seconds and UTC kinds stop a little before the service's
// clock at the run's first reply: a change made while the run read may lie in a page read
// before it, and the next run asks again from there.
DownloadOutcome& completed(DownloadOutcome& outcome, const ParticipantDownload& run, const RunClock& clock) {
    switch (onlineServiceInfo(run.service).stamp) {
    case ServiceStamp::UnixSeconds:
        outcome.highestModified = boundedStamp(outcome.highestModified, clock, run.stamp);
        break;
    case ServiceStamp::UtcText: {
        const long long latest = clock.start() - kStampMargin;
        if (isoUtcToUnix(outcome.marker) > latest) outcome.marker = std::max(run.marker, unixToIsoUtc(latest));
        break;
    }
    default: break;
    }
    outcome.end = DownloadOutcome::End::Done;
    return outcome;
}

void tellRefusal(const ParticipantDownload& run, const std::string& refusal) {
    const OnlineService service = run.service;
    if (service == S::Rtrt) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "RTRT refused the page: " + refusal);
        if (run.refusalLine) run.refusalLine(refusal);
    } else if (service == S::ImAthlete) {
        DebugLog("downloadServiceParticipants: imATHLETE refused the page: %s", refusal.c_str());
        infoBox("Problem in imATHLETE download");
    } else {
        infoBox("%s", refusal.c_str());
    }
}

void malformedBox(OnlineService service) {
    switch (service) {
    case S::TheDriven: infoBox("Problem parsing TheDriven download"); break;
    case S::ImAthlete: infoBox("Problem parsing imATHLETE download."); break;
    default: infoBox("Problem parsing %s download", onlineServiceInfo(service).name); break;
    }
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

// The wait dialog's count after a page (the event's name when one is downloaded), then the
// pause that lets it be read.
void showPageDone(const ParticipantDownload& run, const DownloadOutcome& outcome, const std::atomic<bool>& cancelled) {
    if (run.pageDone)
        run.pageDone(run.eventIds.size() == 1 ? eventNameOf(run, run.eventIds.front()) : "", outcome.written);
    pauseAfterPage(run, cancelled);
}

}  // namespace

DownloadOutcome downloadServiceParticipants(ServiceClient& client, const ParticipantDownload& asked, FieldDef* form,
                                            FieldQuestion ask, const std::atomic<bool>& cancelled) {
    DownloadOutcome outcome;
    outcome.highestModified = asked.stamp;
    outcome.marker = asked.marker;
    outcome.latestMs = asked.stampMs;
    ParticipantDownload run = asked;
    run.pageSize = servicePageSize(run.service, run.pageSize);
    const int regSystem = downloadRegSystem(run.service);
    if (regSystem == 0 || !form) return outcome;

    FieldMapping mapping(form, raceFiles().pathForWriting(fieldMappingFileName(regSystem)), regSystem, std::move(ask));
    const KeptMappingSave saveMapping(mapping, "downloadServiceParticipants");
    DownloadedRecords records(form, false);
    const std::string idKey = participantIdKey(run.service);
    FieldDef* idField = mapping.find(idKey, idKey);
    if (mapping.cancelled()) {
        outcome.end = DownloadOutcome::End::Cancelled;
        return outcome;
    }
    if (idField && !idField->isSearchField()) {
        infoBox("The \"%s\" field must be a search field.", idKey.c_str());
        return outcome;
    }
    // Pellmark: a participant takes the event name of the event downloaded.
    const std::string pellmarkEvent =
        run.service == S::Pellmark && !run.eventIds.empty() ? eventNameOf(run, run.eventIds.front()) : std::string();
    const Json::Value ticketClasses = run.service == S::Eventbrite ? eventbriteTicketClasses() : Json::Value();
    bool pellmarkTeams = false;
    const std::string blank = records.blankImage();
    RunClock clock;
    for (int pageNumber = 1;; ++pageNumber) {
        if (cancelled) {
            outcome.end = DownloadOutcome::End::Cancelled;
            return outcome;
        }
        if (run.service == S::Pellmark && client.isTokenExpired() && !signInWithStoredLogin(client)) {
            infoBox("Problem in download");
            return outcome;
        }
        // Pellmark's teams and team types go with its participants: loaded before the first page.
        if (run.service == S::Pellmark && pageNumber == 1 && !loadPellmarkTeamTables(client, run.raceId, pellmarkTeams)) {
            infoBox("Problem in download");
            return outcome;
        }
        const ServiceClient::Session session = client.session();
        const ServicePageRequest pageRequest = servicePageRequest(run, session, pageNumber);
        if (pageRequest.path.empty()) {
            infoBox("Problem in download");
            return outcome;
        }
        platform::HttpRequest request;
        request.method = pageRequest.method;
        request.url = client.serviceUrl(pageRequest.path);
        request.body = pageRequest.body;
        request.headers = serviceRequestHeaders(run.service, ServiceSession{session.key, session.secret, {}, {}, {}});
        request.carriesSecret = true;
        platform::HttpReply reply;
        if (const OnlineStatus sent = client.request(request, reply, "downloadServiceParticipants");
            sent != OnlineStatus::Ok) {
            outcome.failure = requestFailureText(run.service, sent, reply);
            infoBox("Problem in download");
            return outcome;
        }
        clock.note(reply);
        ServicePage page = readServicePage(run.service, reply.body);
        reply.body.clear();
        ++outcome.pages;
        if (!page.notice.empty()) infoBox("%s", page.notice.c_str());
        switch (page.kind) {
        case ServicePage::Kind::Unreadable:
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     "Failed to read the registrations. The master JSON is invalid");
            outcome.failure = std::string(onlineServiceInfo(run.service).name) + "'s page was not JSON";
            infoBox("Problem in download");
            return outcome;
        case ServicePage::Kind::Refused:
            outcome.failure = std::string(onlineServiceInfo(run.service).name) + " refused the page: " + page.message;
            tellRefusal(run, page.message);
            return outcome;
        case ServicePage::Kind::Malformed:
            outcome.failure = std::string(onlineServiceInfo(run.service).name) + "'s page held no participants";
            malformedBox(run.service);
            return outcome;
        case ServicePage::Kind::Empty:
            if (pageNumber == 1) infoBox("Nothing downloaded");
            return completed(outcome, run, clock);
        case ServicePage::Kind::Finished:
            // ActiveWorks' and Pellmark's empty page: the count stays a moment in the wait dialog.
            if (run.service == S::ActiveWorks || run.service == S::Pellmark) showPageDone(run, outcome, cancelled);
            return completed(outcome, run, clock);
        case ServicePage::Kind::Participants: break;
        }
        for (const Json::Value& participant : page.participants) {
            if (cancelled) {
                outcome.end = DownloadOutcome::End::Cancelled;
                return outcome;
            }
            if (!participant.isObject()) continue;
            std::string eventName = pellmarkEvent;
            if (run.service == S::TheDriven) {
                if (!participant.isMember("user")) continue;
                const Json::Value& user = participant["user"];
                if (user.isObject()) eventName = eventNameOf(run, pageValueText(user["event_id"]));
            }
            noteStamps(run.service, participant, outcome);
            const std::string id = pageValueText(participant[idKey]);
            const std::string key = idField && !id.empty() ? searchKeyOf(*idField, id, regSystem) : std::string();
            const int record = id.empty() ? -1 : records.find(idField, key, id);
            std::string image = blank;
            if (record >= 0 && !records.read(record, image)) {
                infoBox("Problem in download");
                return outcome;
            }
            // A withdrawn attendee is not stored; one stored earlier is withdrawn as the
            // removed registrations are: its record deleted, its slot free.
            if (run.service == S::Eventbrite && attendeeWithdrawn(participant)) {
                if (record < 0) continue;
                image[0] = '\\';
                if (records.write(record, image, "") != RecordStatus::Ok) {
                    infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d",
                            outcome.written);
                    return outcome;
                }
                DebugLog("downloadServiceParticipants: attendee %s withdrawn from record %d", id.c_str(), record);
                continue;
            }
            const ParticipantValueSink sink = [&](const std::string& n, const std::string& text) {
                mapping.store(n, text, image);
                return !mapping.cancelled();
            };
            if (!eventName.empty()) sink("event_name", eventName);
            if (!mapping.cancelled())
                convertParticipant(run, participant, id, ticketClasses, pellmarkTeams, regSystem, sink);
            if (mapping.cancelled()) {
                outcome.end = DownloadOutcome::End::Cancelled;
                return outcome;
            }
            if (image == blank) continue;  // nothing of it is imported
            if (records.write(record, image, id) != RecordStatus::Ok) {
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "A record could not be written after " + std::to_string(outcome.written));
                infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d",
                        outcome.written);
                return outcome;
            }
            ++outcome.written;
        }
        mapping.keepDecisions();
        showPageDone(run, outcome, cancelled);
        const std::string previousMarker = run.marker;
        if (run.service == S::Rtrt && !page.marker.empty()) run.marker = outcome.marker = page.marker;
        // SignMeUp sends everything at once: asking again would bring the same page. ESEO has
        // no paging. A full page asks for the next one, whatever was skipped in it.
        if (run.service == S::SignMeUp || run.pageSize <= 0) break;
        // Eventbrite tells what follows: a short page may have more behind it.
        if (page.paging) {
            // A token that does not move would ask for the same page again.
            if (!page.paging->more || (!run.continuation.empty() && page.paging->continuation == run.continuation))
                break;
            run.continuation = page.paging->continuation;
            continue;
        }
        if (static_cast<int>(page.participants.size()) < run.pageSize) break;
        if (run.service == S::Rtrt) {
            // The next page starts after this one's marker; one that does not move ends the run.
            if (page.marker.empty() || page.marker == previousMarker) break;
            run.incremental = true;
        }
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Total downloaded: " + std::to_string(outcome.written));
    return completed(outcome, run, clock);
}

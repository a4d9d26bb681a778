// The registration download of ActiveWorks, Eventbrite, GetMeRegistered, ESEO and Pellmark:
// page after page, each participant converted, mapped and written as the RunSignUp family's.

#include "core/debug_log.h"
#include "core/json_files.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "online/downloaded_records.h"
#include "online/race_lists.h"
#include "online/service_participant_pages.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

using S = OnlineService;

std::string pageIdText(const Json::Value& value) {
    if (value.isString()) return value.asString();
    if (const auto n = jsonInteger(value)) return std::to_string(*n);
    return {};
}

// Keeps the stamps a participant carries.
void noteStamps(OnlineService service, const Json::Value& participant, DownloadOutcome& outcome) {
    auto text = [&](const char* name) {
        const Json::Value& v = participant[name];
        if (v.isString() && v.asString() > outcome.textStamp) outcome.textStamp = v.asString();
    };
    switch (service) {
    case S::Eventbrite: text("changed"); break;
    case S::GetMeRegistered: text("last_modified_date"); break;
    case S::Eseo: {
        const auto n = jsonInteger(participant["updated_at"]);
        if (n && *n <= INT32_MAX) outcome.highestModified = std::max(outcome.highestModified, static_cast<int>(*n));
        break;
    }
    case S::ActiveWorks: {
        const Json::Value& v = participant["registrationLastModifiedDate"];
        if (v.isNumeric() && std::abs(v.asDouble()) < 9e18)
            outcome.latestMs = std::max(outcome.latestMs, static_cast<long long>(v.asDouble()));
        break;
    }
    default: break;
    }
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
            if (ticket.isObject() && pageIdText(ticket["id"]) == attendee["ticket_class_id"].asString() &&
                !processJsonValue("ticket_type", ticket["name"], 5, sink))
                return false;
    if (attendee["profile"].isObject() && attendee["answers"].isArray())
        for (const Json::Value& answer : attendee["answers"])
            if (answer.isObject() && answer["question"].isString() && answer.isMember("answer") &&
                !processJsonValue(answer["question"].asString(), answer["answer"], 5, sink))
                return false;
    return true;
}

std::string eventNameOf(const ParticipantDownload& run) {
    if (run.eventIds.empty()) return {};
    for (const OnlineRaceEvent& event : run.events)
        if (event.id == run.eventIds.front()) return event.name;
    return {};
}

}  // namespace

DownloadOutcome downloadServiceParticipants(ServiceClient& client, const ParticipantDownload& run, FieldDef* form,
                                            FieldQuestion ask, const std::atomic<bool>& cancelled) {
    DownloadOutcome outcome;
    outcome.highestModified = run.stamp;
    outcome.textStamp = run.textStamp;
    outcome.latestMs = run.stampMs;
    const int regSystem = downloadRegSystem(run.service);
    const int pageSize = servicePageSize(run.service, run.pageSize);
    const char* idKey = participantIdKey(run.service);
    FieldMapping mapping(form, raceFiles().pathForWriting(fieldMappingFileName(regSystem)), regSystem, std::move(ask));
    DownloadedRecords records(form, false);
    FieldDef* idField = mapping.find(idKey, idKey);
    if (mapping.cancelled()) {
        outcome.end = DownloadOutcome::End::Cancelled;
        return outcome;
    }
    if (idField && !idField->isSearchField()) {
        infoBox("The \"%s\" field must be a search field.", idKey);
        return outcome;
    }
    const std::string eventName = run.service == S::Pellmark ? eventNameOf(run) : std::string();
    const Json::Value ticketClasses = run.service == S::Eventbrite ? eventbriteTicketClasses() : Json::Value();
    const std::string blank = records.blankImage();
    for (int pageNumber = 1;; ++pageNumber) {
        if (cancelled) {
            outcome.end = DownloadOutcome::End::Cancelled;
            return outcome;
        }
        if (run.service == S::Pellmark && client.isTokenExpired() && !signInWithStoredLogin(client)) {
            infoBox("Problem in download");
            return outcome;
        }
        const ServiceClient::Session session = client.session();
        const ServicePageRequest asked = servicePageRequest(run, session, pageNumber);
        if (asked.path.empty()) {
            infoBox("Problem in download");
            return outcome;
        }
        platform::HttpRequest request;
        request.method = asked.method;
        request.url = client.serviceUrl(asked.path);
        request.body = asked.body;
        request.headers = serviceRequestHeaders(run.service, ServiceSession{session.key, session.secret, {}, {}, {}});
        request.carriesSecret = true;
        platform::HttpReply reply;
        if (client.request(request, reply, "downloadServiceParticipants") != OnlineStatus::Ok) {
            infoBox("Problem in download");
            return outcome;
        }
        ServicePage page = readServicePage(run.service, reply.body);
        reply.body.clear();
        ++outcome.pages;
        if (!page.notice.empty()) infoBox("%s", page.notice.c_str());
        switch (page.kind) {
        case ServicePage::Kind::Unreadable:
            logWrite(LOG_ERROR, "downloadServiceParticipants", __LINE__,
                     "Failed to read the registrations. The master JSON is invalid");
            infoBox("Problem in download");
            return outcome;
        case ServicePage::Kind::Refused: infoBox("%s", page.message.c_str()); return outcome;
        case ServicePage::Kind::Empty:
            if (pageNumber == 1) infoBox("Nothing downloaded");
            outcome.end = DownloadOutcome::End::Done;
            return outcome;
        case ServicePage::Kind::Finished: outcome.end = DownloadOutcome::End::Done; return outcome;
        case ServicePage::Kind::Participants: break;
        }
        for (const Json::Value& participant : page.participants) {
            if (cancelled) {
                outcome.end = DownloadOutcome::End::Cancelled;
                return outcome;
            }
            if (!participant.isObject()) continue;
            noteStamps(run.service, participant, outcome);
            const std::string id = pageIdText(participant[idKey]);
            const std::string key = idField && !id.empty() ? searchKeyOf(*idField, id, regSystem) : std::string();
            const int record = key.empty() ? -1 : records.find(idField, key, "");
            std::string image = blank;
            if (record >= 0 && !records.read(record, image)) {
                infoBox("Problem in download");
                return outcome;
            }
            const ParticipantValueSink sink = [&](const std::string& n, const std::string& text) {
                mapping.store(n, text, image);
                return !mapping.cancelled();
            };
            if (!eventName.empty()) sink("event_name", eventName);
            if (!mapping.cancelled()) {
                if (run.service == S::Eventbrite) {
                    if (!id.empty()) sink(idKey, id);
                    if (!mapping.cancelled()) convertAttendee(participant, ticketClasses, sink);
                } else {
                    processJsonTree("", participant, regSystem, sink);
                }
            }
            if (mapping.cancelled()) {
                outcome.end = DownloadOutcome::End::Cancelled;
                return outcome;
            }
            if (image == blank) continue;  // nothing of it is imported
            if (records.write(record, image, "") != RecordStatus::Ok) {
                logWrite(LOG_ERROR, "downloadServiceParticipants", __LINE__,
                         "A record could not be written after " + std::to_string(outcome.written));
                infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d",
                        outcome.written);
                return outcome;
            }
            ++outcome.written;
        }
        if (!mapping.save()) DebugLog("downloadServiceParticipants: the field mapping could not be kept");
        // A full page asks for the next one, whatever was skipped in it.
        if (pageSize <= 0 || static_cast<int>(page.participants.size()) < pageSize) break;
        if (run.pagePause.count() > 0) std::this_thread::sleep_for(run.pagePause);
    }
    logWrite(LOG_INFO, "downloadServiceParticipants", __LINE__,
             "Total downloaded: " + std::to_string(outcome.written));
    outcome.end = DownloadOutcome::End::Done;
    return outcome;
}

// The registration download of RaceEntry, RTRT, SignMeUp, TheDriven and imATHLETE: the pages
// of service_participant_pages.h, each participant converted, mapped and written as the
// RunSignUp family's are.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "online/downloaded_records.h"
#include "online/participant_json.h"
#include "online/service_participant_pages.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <thread>

namespace {

const char* idKeyOf(OnlineService service) {
    switch (service) {
    case OnlineService::RaceEntry: return "participant_id";
    case OnlineService::Rtrt: return "pid";
    case OnlineService::SignMeUp: return "confirmation_code";
    case OnlineService::ImAthlete: return "Reg_ID";
    default: return "registration_id";
    }
}

std::string idOf(const Json::Value& value) {
    if (value.isString()) return value.asString();
    if (const auto n = jsonInteger(value)) return std::to_string(*n);
    return {};
}

std::string eventNameOf(const ParticipantDownload& run, const std::string& id) {
    for (const OnlineRaceEvent& event : run.events)
        if (event.id == id) return event.name;
    return {};
}

void refusedBox(OnlineService service, const std::string& refusal) {
    if (service == OnlineService::ImAthlete) {
        DebugLog("downloadServiceParticipants: imATHLETE refused the page: %s", refusal.c_str());
        infoBox("Problem in imATHLETE download");
    } else {
        infoBox("%s", refusal.c_str());
    }
}

void malformedBox(OnlineService service) {
    switch (service) {
    case OnlineService::TheDriven: infoBox("Problem parsing TheDriven download"); break;
    case OnlineService::ImAthlete: infoBox("Problem parsing imATHLETE download."); break;
    default: infoBox("Problem parsing %s download", onlineServiceInfo(service).name); break;
    }
}

}  // namespace

DownloadOutcome downloadServiceParticipants(ServiceClient& client, const ParticipantDownload& asked, FieldDef* form,
                                            FieldQuestion ask, const std::atomic<bool>& cancelled) {
    DownloadOutcome outcome;
    outcome.highestModified = asked.stamp;
    outcome.marker = asked.marker;
    ParticipantDownload run = asked;
    run.pageSize = servicePageSize(run.service, run.pageSize);
    const int regSystem = downloadRegSystem(run.service);
    if (regSystem == 0 || !form || run.pageSize <= 0) return outcome;

    FieldMapping mapping(form, raceFiles().pathForWriting(fieldMappingFileName(regSystem)), regSystem, std::move(ask));
    DownloadedRecords records(form, false);
    const std::string idKey = idKeyOf(run.service);
    FieldDef* idField = mapping.find(idKey, idKey);
    if (mapping.cancelled()) {
        outcome.end = DownloadOutcome::End::Cancelled;
        return outcome;
    }
    if (idField && !idField->isSearchField()) {
        infoBox("The \"%s\" field must be a search field.", idKey.c_str());
        return outcome;
    }
    const std::string blank = records.blankImage();
    for (int pageNumber = 1;; ++pageNumber) {
        if (cancelled) {
            outcome.end = DownloadOutcome::End::Cancelled;
            return outcome;
        }
        const std::string path = servicePagePath(run, client.session(), pageNumber);
        if (path.empty()) {
            infoBox("Problem in download");
            return outcome;
        }
        platform::HttpRequest request;
        request.url = client.serviceUrl(path);
        request.carriesSecret = true;
        platform::HttpReply reply;
        if (client.request(request, reply, "downloadServiceParticipants") != OnlineStatus::Ok) {
            infoBox("Problem in download");
            return outcome;
        }
        ServicePage page = readServicePage(run.service, reply.body);
        reply.body.clear();
        ++outcome.pages;
        switch (page.kind) {
        case ServicePage::Kind::Unreadable:
            logWrite(LOG_ERROR, "downloadServiceParticipants", __LINE__,
                     "Failed to read the registrations. The master JSON is invalid");
            infoBox("Problem in download");
            return outcome;
        case ServicePage::Kind::Refused: refusedBox(run.service, page.refusal); return outcome;
        case ServicePage::Kind::Malformed: malformedBox(run.service); return outcome;
        case ServicePage::Kind::Empty:
            if (pageNumber == 1) infoBox("Nothing downloaded");
            outcome.end = DownloadOutcome::End::Done;
            return outcome;
        case ServicePage::Kind::Participants: break;
        }
        for (const Json::Value& participant : page.participants) {
            if (cancelled) {
                outcome.end = DownloadOutcome::End::Cancelled;
                return outcome;
            }
            if (!participant.isObject()) continue;
            std::string eventName;
            if (run.service == OnlineService::TheDriven) {
                if (!participant.isMember("user")) continue;
                const Json::Value& user = participant["user"];
                if (user.isObject()) eventName = eventNameOf(run, idOf(user["event_id"]));
                const Json::Value& modified = participant["last_modified"];
                if (modified.type() == Json::intValue && modified.isInt())
                    outcome.highestModified = std::max(outcome.highestModified, modified.asInt());
            }
            if (run.service == OnlineService::RaceEntry || run.service == OnlineService::SignMeUp) {
                const Json::Value& modified = participant["last_modified"];
                if (modified.isString() && modified.asString() > outcome.marker) outcome.marker = modified.asString();
            }
            const std::string id = idOf(participant[idKey]);
            const std::string key = idField && !id.empty() ? searchKeyOf(*idField, id, regSystem) : std::string();
            const int record = id.empty() ? -1 : records.find(idField, key, id);
            std::string image = blank;
            if (record >= 0 && !records.read(record, image)) {
                infoBox("Problem in download");
                return outcome;
            }
            if (!eventName.empty()) mapping.store("event_name", eventName, image);
            if (!mapping.cancelled())
                processJsonTree("", participant, regSystem, [&](const std::string& n, const std::string& text) {
                    mapping.store(n, text, image);
                    return !mapping.cancelled();
                });
            if (mapping.cancelled()) {
                outcome.end = DownloadOutcome::End::Cancelled;
                return outcome;
            }
            if (image == blank) continue;  // nothing of it is imported
            if (records.write(record, image, id) != RecordStatus::Ok) {
                logWrite(LOG_ERROR, "downloadServiceParticipants", __LINE__,
                         "A record could not be written after " + std::to_string(outcome.written));
                infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d",
                        outcome.written);
                return outcome;
            }
            ++outcome.written;
        }
        if (!mapping.save()) DebugLog("downloadServiceParticipants: the field mapping could not be kept");
        const std::string previousMarker = run.marker;
        if (run.service == OnlineService::Rtrt && !page.marker.empty()) run.marker = outcome.marker = page.marker;
        // SignMeUp sends everything at once: asking again would bring the same page.
        if (run.service == OnlineService::SignMeUp) break;
        if (static_cast<int>(page.participants.size()) < run.pageSize) break;
        if (run.service == OnlineService::Rtrt) {
            // The next page starts after this one's marker; one that does not move ends the run.
            if (page.marker.empty() || page.marker == previousMarker) break;
            run.incremental = true;
        }
        if (run.pagePause.count() > 0) std::this_thread::sleep_for(run.pagePause);
    }
    logWrite(LOG_INFO, "downloadServiceParticipants", __LINE__, "Total downloaded: " + std::to_string(outcome.written));
    outcome.end = DownloadOutcome::End::Done;
    return outcome;
}

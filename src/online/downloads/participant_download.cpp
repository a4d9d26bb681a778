#include "online/downloads/participant_download.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/instants.h"
#include "core/json_files.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/platform_names.h"
#include "core/registry.h"
#include "core/url_encoding.h"
#include "online/downloads/downloaded_records.h"
#include "online/frontend/race_persistent_agent.h"
#include "online/downloads/removed_registrations.h"
#include "online/downloads/service_participant_pages.h"
#include "online/downloads/zapevent_csv.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"
#include "racedb/update_rules.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The race's membership settings (ids and the texts naming them), gathered from every race
// downloaded since the program started.
std::mutex membershipMutex;
MembershipNames membershipNames;

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) {
        if (!out.empty()) out += ',';
        out += id;
    }
    return out;
}

void collectMembershipSettings(const Json::Value& settings) {
    if (!settings.isArray()) return;
    for (const Json::Value& setting : settings) {
        const std::optional<long long> settingId = setting.isObject() ? jsonInteger(setting["membership_setting_id"]) : std::nullopt;
        if (!settingId) continue;
        const Json::Value& field = setting["membership_setting_addl_field"];
        if (!field.isObject() || field["field_text"].isNull()) continue;
        const std::string id = std::to_string(*settingId);
        const std::string text = field["field_text"].isString() ? field["field_text"].asString() : std::string();
        if (std::find(membershipNames.ids.begin(), membershipNames.ids.end(), id) != membershipNames.ids.end())
            continue;
        membershipNames.ids.push_back(id);
        membershipNames.texts.push_back(text);
    }
}

// Reads the membership settings of the chosen race; false without the race's file.
bool gatherMemberships(OnlineService service, bool& seen) {
    const Json::Value file = readRaceJson(singleRaceFileName(service));
    if (file.isNull()) return false;
    seen = false;
    const Json::Value& race = file.isObject() ? file["race"] : Json::Value::nullSingleton();
    if (!race.isObject()) return true;
    std::lock_guard lock(membershipMutex);
    if (race["events"].isArray())
        for (const Json::Value& event : race["events"])
            if (event.isObject() && !event["membership_settings"].isNull()) {
                collectMembershipSettings(event["membership_settings"]);
                seen = true;
            }
    if (!race["membership_settings"].isNull()) {
        collectMembershipSettings(race["membership_settings"]);
        seen = true;
    }
    return true;
}

std::string eventName(const ParticipantDownload& run, const std::string& id) {
    for (const OnlineRaceEvent& event : run.events)
        if (event.id == id) return event.name;
    return {};
}

template <typename Value>
std::string idText(const Value& value) {
    if (value.isString()) return value.asString();
    if (const auto n = jsonInteger(value)) return std::to_string(*n);
    return {};
}

std::atomic<long long> pagePauseMs{500};

}  // namespace

bool signInAgain(ServiceClient& client, ExpiredSessions& expired, std::string& failure) {
    if (++expired.inARow > 3) {
        failure = std::string(onlineServiceInfo(client.service()).name) +
                  " said the session expired again and again after signing in";
        infoBox("Unable to authenticate session on RunSignUp");
        return false;
    }
    if (signInWithStoredLogin(client, &failure)) return true;
    if (failure.empty()) failure = "signing in again after the session expired failed";
    return false;
}

std::chrono::milliseconds downloadPagePause() { return std::chrono::milliseconds(pagePauseMs.load()); }
void setDownloadPagePause(std::chrono::milliseconds pause) { pagePauseMs = pause.count(); }

DownloadOutcome& downloadFailed(DownloadOutcome& outcome, std::string reason) {
    outcome.end = DownloadOutcome::End::Failed;
    outcome.failure = std::move(reason);
    logWrite(LOG_ERROR, QV_HERE, __LINE__, "The download failed: " + outcome.failure);
    infoBox("Problem in download: %s.\nThe download did not end whole: some registrations may be missing.\n"
            "It can be run again.",
            outcome.failure.c_str());
    return outcome;
}

void pauseAfterPage(const ParticipantDownload& run, const std::atomic<bool>& cancelled) {
    if (run.pageDone && !cancelled && run.pagePause.count() > 0) std::this_thread::sleep_for(run.pagePause);
}

bool isDecimalId(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool signInWithStoredLogin(ServiceClient& client, std::string* failure) {
    std::string login, password;
    const OnlineServiceInfo& info = onlineServiceInfo(client.service());
    const std::string name = info.credentialName;
    if (openRegKey()) {
        readRegString((name + " login").c_str(), login);
        readRegString((name + " password").c_str(), password);
        closeRegKey();
    }
    if (login.empty() || password.empty()) {
        if (failure) *failure = std::string("no login is stored for ") + info.name;
        return false;
    }
    const OnlineStatus status = client.signIn(login, password, true);
    if (status == OnlineStatus::Ok) return true;
    if (failure) {
        *failure = client.signInRefusal();
        if (failure->empty()) *failure = signInFailureText(client.service(), status);
    }
    return false;
}

int downloadRegSystem(OnlineService service) {
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    return info.downloads == ServiceDownloads::None ? 0 : info.regSystem;
}

std::string participantPagePath(const ParticipantDownload& run, const ServiceClient::Session& session,
                                long long afterId, const std::vector<std::string>& includes) {
    if (!isDecimalId(run.raceId) || afterId < 0) return {};
    for (const std::string& id : run.eventIds)
        if (!isDecimalId(id)) return {};
    // In the service's registration-id order, each page after the last id read.
    std::string query = "&race_id=" + run.raceId + "&event_id=" + joined(run.eventIds) +
                        "&modified_after_timestamp=" + std::to_string(static_cast<long long>(run.stamp) + 1) +
                        "&results_per_page=" + std::to_string(run.pageSize) +
                        "&sort=" + urlEncode("registration_id ASC");
    if (afterId > 0) query += "&after_registration_id=" + std::to_string(afterId);
    query += "&include_questions=T&include_est_finish=T&include_corrals=T&include_registration_addons=T"
             "&include_coupon_details=T&supports_nb=T";
    if (run.service != OnlineService::MyLaps) query += "&exclude_registrations_via_super_event=T";
    query += "&include_corp_teams=T";
    for (const std::string& include : includes) query += "&include_" + urlEncode(include) + "=T";
    return "race/" + run.raceId + "/participants/?tmp_key=" + urlEncode(session.key) +
           "&tmp_secret=" + urlEncode(session.secret) + query + "&format=json";
}

ParticipantPage readParticipantPage(std::string_view reply) { return readParticipantPage(PageTree::parse(reply)); }

ParticipantPage readParticipantPage(std::shared_ptr<const PageTree> tree) {
    ParticipantPage page;
    if (!tree) return page;
    page.tree = std::move(tree);
    const PageValue root = page.tree->root();
    if (root.isNull()) return page;
    if (root.isObject() && root["error"].isObject()) {
        page.kind = ParticipantPage::Kind::ServiceError;
        const PageValue error = root["error"];
        if (const auto code = jsonNumber<int>(error["error_code"].number())) page.errorCode = *code;
        if (error["error_msg"].isString()) page.errorText = error["error_msg"].asString();
        return page;
    }
    // An object is never an empty page (it is one block, or malformed).
    if ((!root.isObject() && root.empty()) || !(root.isArray() || root.isObject())) {
        page.kind = ParticipantPage::Kind::Empty;
        return page;
    }
    // One event's block ({"event": {...}, "participants": [...]}, as RunSignUp's documentation
    // shows the reply), or a list of them, one per event asked for.
    std::vector<PageValue> blocks;
    if (root.isArray()) {
        for (const PageValue block : root) blocks.push_back(block);
    } else if (root.isMember("event")) {
        blocks.push_back(root);
    } else {
        page.kind = ParticipantPage::Kind::Malformed;
        return page;
    }
    for (const PageValue& block : blocks) {
        if (!block.isObject() || !block["event"].isObject()) {
            page.kind = ParticipantPage::Kind::Malformed;
            page.blocks.clear();
            return page;
        }
        ParticipantPage::Block out;
        if (const auto n = jsonInteger(block["event"]["event_id"])) out.eventId = std::to_string(*n);
        const bool hasParticipants = block.isMember("participants");
        if (hasParticipants) out.participants = block["participants"];
        if (out.participants.isArray()) page.participants += static_cast<int>(out.participants.size());
        page.blocks.push_back(std::move(out));
        if (!hasParticipants) break;  // the page's remaining blocks are not read
    }
    page.kind = ParticipantPage::Kind::Blocks;
    return page;
}

std::optional<long long> nextRegistrationId(const ParticipantPage& page, long long afterId, int pageSize) {
    // A short page is the last: no page comes after it.
    if (page.participants < pageSize) return afterId;
    std::optional<long long> next;
    for (const ParticipantPage::Block& block : page.blocks) {
        if (!block.participants.isArray()) continue;
        long long last = afterId;
        bool any = false;
        for (const PageValue participant : block.participants) {
            const std::optional<long long> id =
                participant.isObject() ? jsonInteger(participant["registration_id"]) : std::nullopt;
            if (!id) continue;
            if (*id <= last) return std::nullopt;  // out of order: a later page could skip some
            last = *id;
            any = true;
        }
        if (any && (!next || last < *next)) next = last;
    }
    return next;
}

DownloadOutcome downloadParticipants(ServiceClient& client, const ParticipantDownload& run, FieldDef* form,
                                     FieldQuestion ask, const std::atomic<bool>& cancelled) {
    DownloadOutcome outcome;
    outcome.highestModified = run.stamp;
    const int regSystem = downloadRegSystem(run.service);
    if (regSystem == 0 || !form) return outcome;
    // The race's entrants come from this platform now: the race statistics and race.ini's
    // "selected_registration_system_name" name it.
    const int platform = onlinePlatformOf(run.service);
    RacePersistentAgent* store = RacePersistentAgent::GetInstance();
    if (!store || !store->SetRegistrationPlatform(platform))
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Failed to persist registration_platform " + getPlatformName(platform));
    if (regSystem == 14) return downloadZapEventParticipants(client, run, form, std::move(ask), cancelled);
    if (servesParticipantPages(run.service))
        return downloadServiceParticipants(client, run, form, std::move(ask), cancelled);
    bool memberships = false;
    if (!gatherMemberships(run.service, memberships)) {
        DebugLog("downloadParticipants: the chosen race's file is missing");
        outcome.failure = "the chosen race's file is missing (Tools/Select Race)";
        infoBox("Can't find race.\nDid you select a race?");
        return outcome;
    }
    MembershipNames names;
    {
        std::lock_guard lock(membershipMutex);
        names = membershipNames;
    }
    std::vector<std::string> includes;
    if (memberships) includes.push_back("memberships");
    for (const std::string& include : entryRuleSettings().runSignUpInclusions) includes.push_back(include);

    FieldMapping mapping(form, raceFiles().pathForWriting(fieldMappingFileName(regSystem)), regSystem, std::move(ask));
    const KeptMappingSave saveMapping(mapping, "downloadParticipants");
    const bool keepsIds = regSystem == 9 || regSystem == 10;
    DownloadedRecords records(form, keepsIds);
    const std::string required = regSystem == 10 ? "" : "registration_id";
    FieldDef* idField = mapping.find("registration_id", required);
    if (mapping.cancelled()) {
        outcome.end = DownloadOutcome::End::Cancelled;
        return outcome;
    }
    if (idField && !idField->isSearchField()) {
        outcome.failure = "the field of registration_id is not a search field";
        infoBox("The \"%s\" field must be a search field.", "registration_id");
        return outcome;
    }
    const std::string serviceName = onlineServiceInfo(run.service).name;
    RunClock clock(client);
    ExpiredSessions expired;
    if (run.removedPass && keepsIds) {
        const RemovedPass removed = applyRemovedRegistrations(client, run, idField, records, regSystem, clock, expired);
        if (!removed.ok) {
            outcome.failure = removed.failure;
            return outcome;
        }
    }

    const std::string blank = records.blankImage();
    long long afterId = 0;  // the page after this registration id comes next
    long long newestRead = run.stamp;
    StampOffsets offsets;
    AheadStamps ahead;
    const auto kept = [&] {
        ahead.tell(client);
        return static_cast<int>(std::min<long long>(boundedStamp(newestRead, clock, offsets, run.stamp), INT32_MAX));
    };
    // The pages of several events come again in part: the next starts after the least of
    // their last ids.
    StoredRegistrations stored;
    std::vector<std::string> pageIds;
    for (bool first = true;; first = false) {
        if (cancelled) {
            outcome.end = DownloadOutcome::End::Cancelled;
            return outcome;
        }
        const std::string path = participantPagePath(run, client.session(), afterId, includes);
        if (path.empty())
            return downloadFailed(outcome, serviceName + " cannot be asked: the race or an event has no id it takes");
        platform::HttpRequest request;
        request.url = client.serviceUrl(path);
        request.carriesSecret = true;
        platform::HttpReply reply;
        const OnlineStatus sent = client.request(request, reply, "downloadParticipants");
        if (sent != OnlineStatus::Ok)
            return downloadFailed(outcome, requestFailureText(run.service, sent, reply));
        clock.note(reply);
        const ReplyClock replyAt = replyClock(reply);
        ParticipantPage page = readParticipantPage(reply.body);
        reply.body.clear();
        ++outcome.pages;
        switch (page.kind) {
        case ParticipantPage::Kind::Unreadable:
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     "Failed to read the registrations. The master JSON is invalid");
            return downloadFailed(outcome, serviceName + "'s page of participants was not JSON");
        case ParticipantPage::Kind::ServiceError:
            if (page.errorCode == 6 && keepsIds) {
                if (std::string failure; !signInAgain(client, expired, failure))
                    return downloadFailed(outcome, std::move(failure));
                continue;  // the same page again
            }
            return downloadFailed(outcome, serviceName + " answered: " +
                                               (page.errorText.empty() ? "an error without a message" : page.errorText));
        case ParticipantPage::Kind::Malformed:
            return downloadFailed(outcome, serviceName + "'s page of participants had no event");
        case ParticipantPage::Kind::Empty:
            if (first) infoBox("Nothing downloaded");
            outcome.highestModified = kept();
            outcome.end = DownloadOutcome::End::Done;
            return outcome;
        case ParticipantPage::Kind::Blocks: break;
        }
        expired.inARow = 0;
        const std::optional<long long> next = nextRegistrationId(page, afterId, run.pageSize);
        if (!next) return downloadFailed(outcome, serviceName + "'s page of participants was not in registration order");
        for (const ParticipantPage::Block& block : page.blocks) {
            if (!block.participants.isArray()) continue;
            const std::string name = eventName(run, block.eventId);
            for (const PageValue participant : block.participants) {
                if (cancelled) {
                    outcome.end = DownloadOutcome::End::Cancelled;
                    return outcome;
                }
                if (!participant.isObject() || !participant.isMember("user")) continue;
                const std::string id = idText(participant["registration_id"]);
                if (const auto modified = jsonInteger(participant["last_modified"]);
                    modified && *modified >= INT32_MIN && *modified <= INT32_MAX) {
                    if (!offsets.note(id, *modified, replyAt, 0)) ahead.note(id, unixToIsoUtc(*modified), replyAt.at, false);
                    newestRead = std::max(newestRead, *modified);
                }
                const std::string key = idField && !id.empty() ? searchKeyOf(*idField, id, regSystem) : std::string();
                const DownloadedRecords::Match match = records.findInPage(idField, key, id);
                std::string image = blank;
                if (match.found() && !records.readInPage(match, image))
                    return downloadFailed(outcome, "a record of the race could not be read");
                if (!name.empty()) mapping.store("event_name", name, image);
                if (!mapping.cancelled() && !block.eventId.empty()) mapping.store("event_id", block.eventId, image);
                if (!mapping.cancelled())
                    processJsonTree(
                        "", participant, regSystem,
                        [&](const std::string& n, const std::string& text) {
                            mapping.store(n, text, image);
                            return !mapping.cancelled();
                        },
                        &names);
                if (mapping.cancelled()) {
                    outcome.end = DownloadOutcome::End::Cancelled;
                    return outcome;
                }
                if (image == blank) continue;  // nothing of it is imported
                records.stage(match, std::move(image), id, key);
                pageIds.push_back(id);
            }
        }
        // The page's records go to the race together: a page that failed above left it as it was.
        int written = 0;
        const RecordStatus status = records.commitPage(written);
        if (status == RecordStatus::Ok)
            for (const std::string& id : pageIds) stored.add(id);
        pageIds.clear();
        outcome.written = stored.count() + (status == RecordStatus::Ok ? 0 : written);
        if (status != RecordStatus::Ok) {
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     "A record could not be written after " + std::to_string(outcome.written));
            outcome.failure = "a downloaded registration could not be written into the race";
            infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d", outcome.written);
            return outcome;
        }
        mapping.keepDecisions();
        if (run.pageDone) run.pageDone(run.eventIds.size() == 1 ? eventName(run, run.eventIds.front()) : "", outcome.written);
        pauseAfterPage(run, cancelled);
        // A full page asks for the next one, whatever was skipped in it.
        if (page.participants < run.pageSize) break;
        afterId = *next;
    }
    outcome.highestModified = kept();
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Total downloaded: " + std::to_string(outcome.written));
    outcome.end = DownloadOutcome::End::Done;
    return outcome;
}

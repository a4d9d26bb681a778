/*
 * Uploads the race's registrations in batches, to a participants service or to RTRT, and writes
 * the ids that come back into the records. The form is resolved once into field slices, and both
 * uploads work from that result. Each upload notes its start time, picks the live records (all, or
 * those changed since the last upload), loads and sends them batch by batch, and stops at the
 * first batch that fails. The start time is saved as the last upload only after a run without
 * failure or cancellation that uploaded something, so a broken run leaves the old time in force
 * for the next selection.
 */
#include "online/uploads/registration_uploads.h"

#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/outside_programs.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/online_profile.h"
#include "online/online_race_choice.h"
#include "online/uploads/participant_upload.h"
#include "online/downloads/service_init_data.h"
#include "platform/settings_store.h"
#include "racedb/delimited_export.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"
#include "racedb/record_keys.h"
#include "racedb/record_store.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

namespace {

// Records per request within one event: 2500 records go as 1000, 1000 and 500.
constexpr size_t kChunk = 1000;
constexpr size_t kRtrtBatch = 500;
constexpr const char* kFieldsMapping = "RunSignUp_fields_mapping.ini";
constexpr const char* kMustSignIn = "You must sign in before uploading registrations";

void status(const std::string& text) { ui::uiHost().setPaneText(ui::StatusPane::Status, text); }

std::optional<FieldSlice> labelledOrMapped(FieldDef* form, const char* label, const Dictionary& mapping) {
    // A field labelled with the service's own name wins; the mapping is asked only when the form
    // has no such field.
    if (FieldDef* f = dataFieldNamed(form, label)) return FieldSlice::of(*f);
    if (auto mapped = mapping.get(label))
        if (FieldDef* f = dataFieldNamed(form, *mapped)) return FieldSlice::of(*f);
    return std::nullopt;
}

// Writes the text into the field of the record (blank padded); false when not written.
bool writeFieldText(int record, const FieldSlice& field, const std::string& text) {
    std::string image;
    // The record is read whole, changed in one slice and written back, so the other fields keep
    // what they held at this read.
    if (recordStore().read(record, image) != RecordStatus::Ok) return false;
    // A slice that does not fit inside the image is refused here, because the compare and replace
    // below rely on its range.
    if (field.offset < 0 || static_cast<size_t>(field.offset + field.length) > image.size()) return false;
    // Text longer than the field is cut and shorter text is filled with blanks: "12345" in a field
    // of 8 becomes "12345" and three blanks.
    std::string value = text.substr(0, static_cast<size_t>(field.length));
    value.resize(static_cast<size_t>(field.length), ' ');
    // A field that already holds the value counts as written, without a write to the store.
    if (image.compare(static_cast<size_t>(field.offset), value.size(), value) == 0) return true;
    image.replace(static_cast<size_t>(field.offset), value.size(), value);
    return recordStore().write(record, image) == RecordStatus::Ok;
}

std::vector<InitDataEvent> initEvents(const OnlineRace& race) {
    std::vector<InitDataEvent> events;
    for (const OnlineRaceEvent& e : race.events) events.push_back({e.name, 0, 0, false});
    return events;
}

// The rejected rows in "error_log.txt" of the race folder, each stamped modified 10 s ahead
// so that the next "new and modified" upload sends it again.
void reportRejectedRows(const RegistrationUploadReply& reply, const std::vector<EntrantRow>& rows,
                        const std::string& document, bool json) {
    Json::Value uploaded;
    // The document is parsed back only to find bib numbers for the log. If that fails the value is
    // reset to null, and the lines are written without bibs.
    if (json && !parseJson(document, uploaded)) uploaded = Json::Value();
    const std::string logPath = raceFiles().pathForWriting("error_log.txt");
    std::ofstream log(logPath, std::ios::trunc);
    log << reply.errorMessage << "\n\n";
    const std::string stamp = modificationStamp(10);
    for (const auto& rejected : reply.rejected) {
        // The row number comes from the service's reply, so it is checked before it indexes the
        // rows; a number outside them is skipped.
        if (rejected.row < 0 || static_cast<size_t>(rejected.row) >= rows.size()) continue;
        const int record = rows[static_cast<size_t>(rejected.row)].record;
        modificationStamps().put(record, stamp);
        std::string line = rejected.message;
        // Short messages are padded to 25 characters so that the record numbers line up; longer
        // ones stay whole.
        if (line.size() < 25) line.resize(25, ' ');
        line += "\trecno:" + std::to_string(record) + ":\t";
        // The same row number indexes rows and participants, which relies on the document holding
        // one participant per row in the same order.
        const Json::Value& p = uploaded.isObject() && uploaded["participants"].isArray()
                                   ? uploaded["participants"][static_cast<Json::ArrayIndex>(rejected.row)]
                                   : Json::Value::nullSingleton();
        if (p.isObject() && p.isMember("bib_num")) line += "bib: " + p["bib_num"].asString();
        log << line << "\n";
    }
    // Closing comes before the check so that a failure while flushing the last bytes is seen, and
    // before the file is saved and opened in the editor.
    log.close();
    if (!log.good() || !raceFiles().save("error_log.txt")) {
        DebugLog("reportRejectedRows: error_log.txt could not be written");
        infoBox("Some registrations were not accepted.\nThe list could not be written to %s", logPath.c_str());
        return;
    }
    openInEditor(logPath);
}

// The event an upload goes to, by its name in the chosen race (case and outer blanks
// ignored); null when the race has none of that name.
const OnlineRaceEvent* eventNamed(const OnlineRace& race, const std::string& name) {
    // The first matching event wins when names repeat. The pointer returned leads into the race's
    // own event list, so it is good only while that race exists unchanged.
    const std::string wanted = trimmedValue(name);
    for (const OnlineRaceEvent& e : race.events)
        if (platform::equalsNoCase(trimmedValue(e.name), wanted)) return &e;
    return nullptr;
}

std::string utcJobId() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    // The tm structure counts years from 1900 and months from 0, hence the two additions. The
    // result has the form YYYY-MM-DDThh:mm:ss.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

int regSystemOf(OnlineService service) { return onlineServiceInfo(service).regSystem; }

}  // namespace

UploadForm resolveUploadForm(const FieldDef* constForm) {
    FieldDef* form = const_cast<FieldDef*>(constForm);
    UploadForm out;
    // Without a form the result keeps its defaults and no file is read.
    if (!form) return out;
    out.recordLength = recordLength(form);
    out.columns = formColumns(form);
    const Dictionary mapping(raceFiles().openForReading(kFieldsMapping));
    out.registrationIdField = labelledOrMapped(form, "registration_id", mapping);
    if (auto label = mapping.get("event_name")) {
        // The label is kept even when the form has no such field. In that case eventField stays
        // empty, and uploadRegistrations sends everything to the race's first event.
        out.eventMappedLabel = *label;
        if (FieldDef* f = dataFieldNamed(form, *label)) {
            out.eventField = FieldSlice::of(*f);
            out.eventFieldNumber = f->entryNumber;
            // Recorded because uploadRegistrations sorts by this field and reads its search keys,
            // and stops with a message when it is not a search field.
            out.eventFieldSearch = f->isSearchField();
        }
    }
    // Found by its own label only; the mapping is not consulted for it.
    if (FieldDef* f = dataFieldNamed(form, "event_id")) out.eventIdField = FieldSlice::of(*f);
    const std::string rtrtPath = raceFiles().openForReading("RTRT_fields_mapping.ini");
    const Dictionary rtrt(rtrtPath);
    if (FieldDef* f = dataFieldNamed(form, "pid")) out.pidField = FieldSlice::of(*f);
    else if (auto mapped = rtrt.get("pid"))
        if (FieldDef* g = dataFieldNamed(form, *mapped)) out.pidField = FieldSlice::of(*g);
    // RTRT's columns: each mapped label that names a field, in the mapping file's order.
    std::ifstream lines(rtrtPath);
    // This tells only whether the file could be opened; a file that opens but maps nothing still
    // counts as found and gives no columns.
    out.rtrtMappingFound = lines.good();
    for (std::string line; std::getline(lines, line);) {
        // A file with Windows line ends leaves a carriage return on each line, which would become
        // part of the label and keep it from matching a field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Everything after the first equals sign is the database label, taken without trimming. A
        // line whose label names no field of the form adds no column.
        if (FieldDef* f = dataFieldNamed(form, line.substr(eq + 1))) {
            EntrantColumn column;
            column.field = FieldSlice::of(*f);
            // The column carries the database label, not the name on the left of the equals sign;
            // the export receives the mapping as a separate argument.
            column.name = line.substr(eq + 1);
            column.hasField = true;
            out.rtrtColumns.push_back(std::move(column));
        }
    }
    out.participants = raceParticipantsLayout(form);
    return out;
}

bool modifiedSince(const std::string& lastUpload, const std::string& stamp, const std::string& registrationId) {
    // The times are compared as text, so their format must sort in time order. A stamp equal to
    // the last upload does not count as modified.
    if (!lastUpload.empty() && !stamp.empty()) return lastUpload < stamp;
    if (lastUpload.empty() && !stamp.empty()) return true;
    // Only unstamped records get this far, and they go only while they have no registration id.
    // With an empty stamp, an empty id gives true and the id "123" gives false, whether or not
    // there was an earlier upload.
    return stamp.empty() && registrationId.empty();
}

std::string lastUploadTime(OnlineService service, const OnlineRace& race) {
    ServiceInitData data;
    // The race contributes only its event names here; its id takes no part in the lookup. An empty
    // result is what the callers take as no earlier upload.
    std::vector<InitDataEvent> events = initEvents(race);
    readInitData(regSystemOf(service), data, events);
    return data.lastUpload;
}

bool storeUploadTime(OnlineService service, const OnlineRace& race, const std::string& stamp) {
    ServiceInitData data;
    std::vector<InitDataEvent> events = initEvents(race);
    // The stored data is read first so that saving changes just the upload time and puts the other
    // values back as they were read.
    readInitData(regSystemOf(service), data, events);
    data.lastUpload = stamp;
    return saveInitData(regSystemOf(service), data, events);
}

ChunkResult uploadParticipantChunk(ServiceClient& client, const UploadForm& form, const std::string& raceId,
                                   const std::string& eventId, const std::vector<EntrantRow>& rows,
                                   const std::string& document, bool json) {
    ChunkResult result;
    std::string text;
    const OnlineStatus sent = postParticipants(client, raceId, eventId, json, document, text);
    // A refused request goes on to the parser, because its reply can say which rows were rejected
    // and why. Other failures end here with the result's default kind, and uploadRegistrations
    // goes on only after Accepted.
    if (sent != OnlineStatus::Ok && sent != OnlineStatus::Refused) {
        DebugLog("uploadParticipantChunk: the upload was not sent (%d)", static_cast<int>(sent));
        if (sent == OnlineStatus::NotSignedIn) infoBox("%s", kMustSignIn);
        return result;
    }
    const RegistrationUploadReply reply = parseRegistrationUploadReply(text);
    switch (reply.kind) {
    case RegistrationUploadReply::Kind::Accepted: break;
    case RegistrationUploadReply::Kind::Rejected:
        reportRejectedRows(reply, rows, document, json);
        result.kind = ChunkResult::Kind::Rejected;
        return result;
    case RegistrationUploadReply::Kind::Refused:
        warningBox("%s", reply.errorMessage.empty() ? "The service refused the upload." : reply.errorMessage.c_str());
        return result;
    case RegistrationUploadReply::Kind::Unreadable:
        DebugLog("uploadParticipantChunk: the reply could not be read");
        infoBox("Problem uploading registrations.");
        return result;
    }
    result.kind = ChunkResult::Kind::Accepted;
    result.accepted = reply.accepted;
    const bool resultsService = client.service() == OnlineService::QuoravelResults;
    // Ids are matched to rows by position, and the loop ends with the shorter of the two lists.
    for (size_t j = 0; j < reply.ids.size() && j < rows.size(); ++j) {
        const int record = rows[j].record;
        if (resultsService) (void)recordStore().setRegistrationId(record, reply.ids[j]);
        // The service has already taken the rows, so an id that cannot be written is only logged
        // and the chunk still counts as accepted.
        if (form.registrationIdField && !writeFieldText(record, *form.registrationIdField, reply.ids[j]))
            DebugLog("uploadParticipantChunk: the id of record %d was not written", record);
    }
    // The profile is saved once after the loop instead of after each id.
    if (resultsService) (void)saveRaceProfile();
    return result;
}

// An empty path from openForReading is taken to mean that the file was not found.
bool runSignUpMappingFound() { return !raceFiles().openForReading(kFieldsMapping).empty(); }

int uploadRegistrations(std::shared_ptr<ServiceClient> client, const UploadForm& form, UploadKind kind,
                        const std::atomic<bool>& cancelled) {
    if (!client || !client->signedIn()) {
        infoBox("%s", kMustSignIn);
        return 0;
    }
    const OnlineService service = client->service();
    if (!runSignUpMappingFound()) {
        infoBox("Can't find %s file\nAborting upload.", kFieldsMapping);
        return 0;
    }
    const std::vector<OnlineRace> races = readChosenRace(service);
    if (races.empty()) {
        warningBox("Please select a race before attempting to upload registrations.");
        return 0;
    }
    // This is a reference into the list above, which therefore has to live until the upload ends.
    const OnlineRace& race = races.front();
    if (race.id.empty()) {
        infoBox("The selected race has no id; nothing was uploaded.");
        return 0;
    }
    // The time this upload starts: what changes while it runs goes with the next one.
    const std::string started = modificationStamp(0);
    const std::string lastUpload = lastUploadTime(service, race);

    RecordStore& store = recordStore();
    int count = 0, live = 0;
    std::vector<uint8_t> flags;
    if (store.count(count, live) != RecordStatus::Ok || store.liveFlags(flags) != RecordStatus::Ok) {
        infoBox("Problem reading the database.");
        return 0;
    }
    std::vector<int> chosen;
    // Record numbers start at 1, and the loop keeps within both the count and the flags, which
    // come from two separate calls.
    for (int n = 1; n < count && static_cast<size_t>(n) < flags.size(); ++n) {
        if (!flags[static_cast<size_t>(n)]) continue;
        if (kind == UploadKind::Modified) {
            std::string id;
            // An id that cannot be read is treated as missing, so an unstamped record is then sent
            // rather than skipped.
            if (store.registrationId(n, id) != RecordStatus::Ok) id.clear();
            if (!modifiedSince(lastUpload, modificationStamps().get(n), id)) continue;
        }
        chosen.push_back(n);
    }
    if (chosen.empty()) {
        infoBox(kind == UploadKind::All ? "No entries need uploading.\nDatabase empty." : "No changed records to upload");
        return 0;
    }

    struct Group {
        std::string key;
        std::string eventId;
        std::vector<int> records;
    };
    std::vector<Group> groups;
    if (!form.eventField) {
        // No event field: everything to the race's first event.
        if (race.events.empty() || race.events.front().id.empty()) {
            infoBox("The selected race has no events; nothing was uploaded.");
            return 0;
        }
        // The event name stands in for a key and serves only the status texts in this case.
        groups.push_back({race.events.front().name, race.events.front().id, chosen});
    } else {
        if (!form.eventFieldSearch) {
            infoBox("The %s field must be\na search field", form.eventMappedLabel.c_str());
            return 0;
        }
        // Sorting brings records of the same event together. The grouping below compares each key
        // only with the group before it, so unsorted records would split one event into several
        // groups.
        if (store.sortByField(form.eventFieldNumber, false, chosen) != RecordStatus::Ok) {
            infoBox("Problem reading the database.");
            return 0;
        }
        std::string keys;
        if (store.searchKeys(form.eventFieldNumber, chosen, keys) != RecordStatus::Ok) {
            infoBox("Problem reading the database.");
            return 0;
        }
        // The keys arrive as one string of equal-width pieces in the order of chosen. With 3
        // records and 30 characters the width is 10, and the third key starts at 20.
        const size_t width = chosen.empty() ? 0 : keys.size() / chosen.size();
        for (size_t i = 0; i < chosen.size(); ++i) {
            const std::string key = keys.substr(i * width, width);
            if (groups.empty() || groups.back().key != key) groups.push_back({key, "", {}});
            groups.back().records.push_back(chosen[i]);
        }
        // Blank keys sort last here; they are asked about once.
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            if (!trimmedValue(it->key).empty()) continue;
            // Any answer but Y ends the upload here, before the first request.
            if (yesNoCancelBox("There are %zu blank \"%s\" fields.\nThey will not be uploaded.\n\nDo you want to "
                               "continue?",
                               it->records.size(), form.eventMappedLabel.c_str()) != 'Y')
                return 0;
            // Erasing invalidates the iterator, so the loop must be left at once. Equal keys share
            // one group, so one erase is enough.
            groups.erase(it);
            break;
        }
        for (Group& g : groups) {
            if (const OnlineRaceEvent* e = eventNamed(race, g.key)) {
                // A group without a matching event keeps an empty eventId; the user is told, and
                // the sending loop passes over it while the other groups still go.
                g.eventId = e->id;
                continue;
            }
            std::string names;
            for (const OnlineRaceEvent& e : race.events) names += "\n" + e.name;
            // The text is passed through %s so that a percent sign in an event name is not read as
            // a format.
            infoBox("%s", ("There is at least one entry with event\n" + trimmedValue(g.key) +
                           "\nbut the only events in this race are:" + names)
                              .c_str());
        }
    }

    const int currentYear2 = currentTwoDigitYear();
    int total = 0;
    bool failed = false;
    for (const Group& g : groups) {
        if (g.eventId.empty()) continue;
        const std::string name = trimmedValue(g.key);
        int groupTotal = 0;
        for (size_t start = 0; start < g.records.size() && !failed; start += kChunk) {
            // Cancelling is noticed between chunks only; a request already under way is finished
            // and its ids are written.
            if (cancelled) {
                failed = true;
                break;
            }
            // With 2500 records the third pass starts at 2000, and min keeps its end at 2500
            // instead of 3000.
            const std::vector<int> chunk(g.records.begin() + static_cast<long>(start),
                                         g.records.begin() + static_cast<long>(std::min(start + kChunk, g.records.size())));
            std::vector<EntrantRow> rows;
            if (!loadEntrantRows(&chunk, rows)) {
                infoBox("Problem reading the database.");
                failed = true;
                break;
            }
            status("Uploading " + std::to_string(rows.size()) + " registrations for event " + name + ".");
            const std::string document = participantsDocumentText(form.participants, rows, currentYear2);
            const ChunkResult r = uploadParticipantChunk(*client, form, race.id, g.eventId, rows, document, true);
            // One chunk that is not accepted ends the upload for the remaining events too, not
            // just for this one.
            if (r.kind != ChunkResult::Kind::Accepted) {
                failed = true;
                break;
            }
            // This adds the service's own count, which need not equal the number of rows sent.
            groupTotal += r.accepted;
            status("Uploaded " + std::to_string(r.accepted) + " registrations for event " + name + ".");
        }
        // Added before the failure check so that chunks accepted before a failure stay in the
        // total.
        total += groupTotal;
        if (failed) break;
    }
    status("Total uploaded: " + std::to_string(total));
    if (!failed && !cancelled && total > 0 && !storeUploadTime(service, race, started))
        infoBox("The time of this upload could not be saved.");
    return total;
}

int uploadRtrtRegistrations(std::shared_ptr<ServiceClient> client, const UploadForm& form, bool changedOnly,
                            const std::atomic<bool>& cancelled) {
    if (!client || !client->signedIn()) {
        infoBox("%s", kMustSignIn);
        return 0;
    }
    const std::vector<OnlineRace> races = readChosenRace(OnlineService::Rtrt);
    if (races.empty()) return 0;
    const OnlineRace& race = races.front();
    if (!form.rtrtMappingFound) {
        infoBox("Can't find RTRT_fields_mapping.ini.\nSelecting the RTRT event asks how its fields map to the "
                "database's fields and creates that file.");
        return 0;
    }
    const std::string started = modificationStamp(0);
    const std::string lastUpload = lastUploadTime(OnlineService::Rtrt, race);
    RecordStore& store = recordStore();
    int count = 0, live = 0;
    std::vector<uint8_t> flags;
    if (store.count(count, live) != RecordStatus::Ok || store.liveFlags(flags) != RecordStatus::Ok) return 0;
    std::vector<int> chosen;
    if (changedOnly) {
        // With no modified field set up there is nothing to compare, and the upload ends without a
        // message.
        if (Settings.modifiedField == 0) return 0;
        int length = 0;
        // The call is made for its status, which shows whether the field is a search field; the
        // length is not used.
        if (store.searchLength(Settings.modifiedField, length) != RecordStatus::Ok) {
            infoBox("The \"modified field\" must be a search field.");
            return 0;
        }
        // Without an earlier upload nothing counts as changed.
        if (lastUpload.empty()) return 0;
        for (int n = 1; n < count && static_cast<size_t>(n) < flags.size(); ++n) {
            if (!flags[static_cast<size_t>(n)]) continue;
            std::string key;
            if (store.key(Settings.modifiedField, n, key) != RecordStatus::Ok) continue;
            // A blank key means the record carries no time of change, so it is left out.
            if (key.empty() || key[0] == ' ') continue;
            if (lastUpload < key) chosen.push_back(n);
        }
    } else {
        for (int n = 1; n < count && static_cast<size_t>(n) < flags.size(); ++n)
            if (flags[static_cast<size_t>(n)]) chosen.push_back(n);
    }
    if (chosen.empty()) return 0;

    ExportOptions options;
    options.isoDates = true;
    options.mode = ExportMode::Rtrt;
    options.currentYear2 = currentTwoDigitYear();
    const Dictionary mapping(raceFiles().openForReading("RTRT_fields_mapping.ini"));
    const std::string job = utcJobId();
    // Rounds up: 1000 records give 999 / 500 + 1 = 2 batches and 1001 give 3. The list must not be
    // empty, since 0 - 1 would wrap; the return above sees to that.
    const size_t batches = (chosen.size() - 1) / kRtrtBatch + 1;
    int uploaded = 0;
    bool failed = false;
    for (size_t start = 0, batch = 1; start < chosen.size(); start += kRtrtBatch, ++batch) {
        if (cancelled) {
            failed = true;
            break;
        }
        const std::vector<int> part(chosen.begin() + static_cast<long>(start),
                                    chosen.begin() + static_cast<long>(std::min(start + kRtrtBatch, chosen.size())));
        std::vector<EntrantRow> rows;
        if (!loadEntrantRows(&part, rows)) {
            failed = true;
            break;
        }
        const std::string document = exportEntrants(form.rtrtColumns, rows, options, ExportMappings{&mapping, nullptr});
        // The second of three batches of a full upload carries jobtype=complete and batch=2/3. The
        // job id is made once before the loop, so it is the same in each batch.
        const std::string query = "&jobtype=" + std::string(changedOnly ? "incremental" : "complete") +
                                  "&batch=" + std::to_string(batch) + "/" + std::to_string(batches) + "&jobid=" + job;
        std::string text;
        const OnlineStatus sent = postRtrtProfiles(*client, race.id.empty() ? race.name : race.id, query, document, text);
        // The reply is parsed even after a failed send, because it may hold a message to show.
        const RtrtUploadReply reply = parseRtrtUploadReply(text);
        if (sent != OnlineStatus::Ok || reply.refused) {
            if (!reply.message.empty()) infoBox("Problem on RTRT upload: %s", reply.message.c_str());
            else infoBox("Problem on RTRT upload");
            failed = true;
            break;
        }
        // The batch has been taken by now, so a missing pid field only means that the returned ids
        // are not stored; the upload goes on.
        if (!form.pidField) {
            infoBox("You must have a 'pid' field\nor a field mapped to it");
        } else {
            for (size_t i = 0; i < reply.profileIds.size() && i < rows.size(); ++i)
                if (!writeFieldText(rows[i].record, *form.pidField, reply.profileIds[i]))
                    DebugLog("uploadRtrtRegistrations: the pid of record %d was not written", rows[i].record);
        }
        // Counts the rows sent, unlike uploadRegistrations, which adds up the count in the reply.
        uploaded += static_cast<int>(rows.size());
        status("Uploaded " + std::to_string(uploaded) + " registrations.");
    }
    if (!failed && !cancelled && uploaded > 0 && !storeUploadTime(OnlineService::Rtrt, race, started))
        infoBox("The time of this upload could not be saved.");
    return uploaded;
}

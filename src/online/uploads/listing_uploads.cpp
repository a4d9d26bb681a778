/*
 * Builds the upload document of a listing's records in the layout a service wants, and sends
 * registrations for those records. The participants path has two steps: one call builds the
 * document and keeps it in memory with its record list, and a later send takes it out if the lists
 * match. The RTRT path instead reads a batch and a job line from files, deletes them, posts the
 * batch and writes the returned profile ids into the records. Both sends need a signed-in client
 * and a chosen race, and return 0 when they stop early.
 */
#include "online/uploads/listing_uploads.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/race_state.h"
#include "online/uploads/ctlive_listing_uploads.h"
#include "online/online_race_choice.h"
#include "online/uploads/participant_upload.h"
#include "online/race_online_clients.h"
#include "online/uploads/registration_uploads.h"
#include "online/uploads/xact_registrations_upload.h"
#include "platform/settings_store.h"
#include "racedb/field_def.h"
#include "racedb/record_store.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// The document and the record list it was built from change together under the mutex, so a sender
// can tell whether the text belongs to its own list.
struct KeptParticipants {
    std::mutex mutex;
    std::vector<int> records;
    std::string document;
};

// A function-local static gives the keeping and the sending step the same instance, made on first
// use.
KeptParticipants& kept() {
    static KeptParticipants k;
    return k;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

int sendParticipants(const FieldDef* form, const std::vector<int>& records, const std::string& eventName) {
    std::string document;
    {
        // The lock covers only taking the document out, so no message box or request runs while it
        // is held. The pair is cleared even when the lists differ, so each send needs a fresh
        // keepListingParticipants before it.
        KeptParticipants& k = kept();
        std::lock_guard lock(k.mutex);
        // The lists must agree in order as well as content: a document kept for 4, 7, 9 is not
        // used for 7, 4, 9, and the send then returns 0.
        if (k.records == records) document = std::move(k.document);
        k.records.clear();
        k.document.clear();
    }
    if (document.empty()) return 0;
    const OnlineService service = listingUploadService();
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    if (!client || !client->signedIn()) {
        infoBox("You must sign in before uploading registrations");
        return 0;
    }
    const std::vector<OnlineRace> races = readChosenRace(service);
    if (races.empty() || races.front().id.empty()) {
        warningBox("Please select a race before attempting to upload registrations.");
        return 0;
    }
    const OnlineRace& race = races.front();
    std::string eventId;
    // Names are compared trimmed and without case, so " 10k " finds "10K". The loop runs to the
    // end, so of several matching events the last one's id is used.
    for (const OnlineRaceEvent& e : race.events)
        if (platform::equalsNoCase(trimmedValue(e.name), trimmedValue(eventName))) eventId = e.id;
    if (eventId.empty()) {
        infoBox("%s", ("The race has no event named " + trimmedValue(eventName)).c_str());
        return 0;
    }
    std::vector<EntrantRow> rows;
    if (!loadEntrantRows(&records, rows)) return 0;
    const ChunkResult r =
        uploadParticipantChunk(*client, resolveUploadForm(form), race.id, eventId, rows, document, true);
    // An outcome other than Accepted counts as nothing uploaded.
    return r.kind == ChunkResult::Kind::Accepted ? r.accepted : 0;
}

int sendRtrtBatch(const FieldDef* form, const std::string& file, const std::vector<int>& records) {
    const std::string document = fileText(file);
    std::string job;
    {
        // The inner block closes the stream before the file is removed below; Windows would refuse
        // to delete it while it is open.
        std::ifstream meta("RTRTMetadata.txt");
        std::getline(meta, job);
    }
    // The batch holds personal data: it does not stay behind.
    std::error_code ignored;
    // Both files are in memory by now, and removing them before the checks covers the early
    // returns too. The error_code overloads keep a missing file from throwing.
    std::filesystem::remove(file, ignored);
    std::filesystem::remove("RTRTMetadata.txt", ignored);
    if (document.empty()) return 0;
    std::shared_ptr<ServiceClient> client = raceOnlineClient(OnlineService::Rtrt);
    const std::vector<OnlineRace> races = readChosenRace(OnlineService::Rtrt);
    if (!client || !client->signedIn() || races.empty()) {
        infoBox("You must sign in before uploading registrations");
        return 0;
    }
    std::string text;
    // At most the first 126 characters of the job line go into the query.
    const OnlineStatus sent = postRtrtProfiles(*client, races.front().id, job.substr(0, 126), document, text);
    const RtrtUploadReply reply = parseRtrtUploadReply(text);
    // A failed request leaves text empty, which parses as neither refused nor carrying a message.
    // The status therefore has to be tested as well, and the box without details is shown.
    if (sent != OnlineStatus::Ok || reply.refused) {
        if (!reply.message.empty()) infoBox("Problem on RTRT upload: %s", reply.message.c_str());
        else infoBox("Problem on RTRT upload");
        return 0;
    }
    const UploadForm upload = resolveUploadForm(form);
    // The service has taken the batch at this point, so the full record count is returned even
    // though there is no field to store the ids in.
    if (!upload.pidField) {
        infoBox("You must have a 'pid' field\nor a field mapped to it");
        return static_cast<int>(records.size());
    }
    std::vector<EntrantRow> rows;
    if (!loadEntrantRows(&records, rows)) return 0;
    // Ids and rows are matched by position, and the loop ends with the shorter list, so rows
    // without an id keep their old value.
    for (size_t i = 0; i < reply.profileIds.size() && i < rows.size(); ++i) {
        std::string image = rows[i].image;
        // The id is cut or padded to exactly the field's width, since a different length would
        // shift the fields after it in the record image. With a width of 6, "AB12" gets two
        // trailing spaces and "AB123456" becomes "AB1234".
        std::string value = reply.profileIds[i].substr(0, static_cast<size_t>(upload.pidField->length));
        value.resize(static_cast<size_t>(upload.pidField->length), ' ');
        image.replace(static_cast<size_t>(upload.pidField->offset), value.size(), value);
        // A failed write is logged and the loop goes on; the returned count still includes that
        // row.
        if (recordStore().write(rows[i].record, image) != RecordStatus::Ok)
            DebugLog("sendListingUpload: the pid of record %d was not written", rows[i].record);
    }
    return static_cast<int>(rows.size());
}

}  // namespace

OnlineService listingUploadService() {
    for (OnlineService s : {OnlineService::RunSignUp, OnlineService::MyLaps})
        if (raceState().registrationPlatform == onlineServiceInfo(s).regSystem) return s;
    return OnlineService::QuoravelResults;
}

bool listingUploadDocument(const std::vector<ExportColumn>& columns, const std::vector<int>& records, char delimiter,
                           bool header, bool isoDates, int kind, int placeBase, std::string& document,
                           const FieldDef* form) {
    // Only these two layouts are built from the form, so its absence is caught before any work and
    // document stays as it was.
    if ((kind == 1 || kind == 11) && !form) {
        DebugLog("listingUploadDocument: no upload layout %d here", kind);
        return false;
    }
    std::vector<EntrantColumn> entrantColumns;
    for (const ExportColumn& c : columns) {
        EntrantColumn column;
        column.name = c.header;
        // A record field takes precedence over times, and a column with neither is left out of the
        // document altogether.
        if (c.field) {
            column.field = FieldSlice::of(*c.field);
            column.hasField = true;
        } else if (c.times) {
            column.results = true;
            column.times = *c.times;
            column.place = c.place;
            column.startEvent = c.startEvent;
            column.percent = c.percent;
            column.timeFormat = c.timeFormat;
            column.paceDistance = c.paceDistance;
            column.paceHeader = c.paceHeader;
            column.rateDistance = c.rateDistance;
            column.rateHeader = c.rateHeader;
        } else {
            continue;
        }
        entrantColumns.push_back(std::move(column));
    }
    // Kinds 1 and 11 have builders of their own: the first ignores isoDates and placeBase, the
    // second delimiter and header. The remaining kinds share exportRaceEntrants and differ only in
    // the mode.
    if (kind == 1)
        return ctLiveListingDocument(const_cast<FieldDef*>(form), entrantColumns, records, delimiter, header, document);
    if (kind == 11) return raceXactUploadDocument(form, entrantColumns, records, isoDates, placeBase, document);
    ExportOptions options;
    options.delimiter = delimiter;
    options.header = header;
    options.isoDates = isoDates;
    options.placeBase = placeBase;
    switch (kind) {
    case 4: options.mode = ExportMode::MappedResults; break;
    case 5: options.mode = ExportMode::RunSignUpRegistrations; break;
    case 6: options.mode = ExportMode::RunSignUpResults; break;
    case 7: options.mode = ExportMode::ResultsService; break;
    case 10: options.mode = ExportMode::Rtrt; break;
    default: options.mode = ExportMode::Plain; break;
    }
    return exportRaceEntrants(entrantColumns, &records, options, document);
}

void keepListingParticipants(const FieldDef* form, const std::vector<int>& records) {
    std::vector<EntrantRow> rows;
    std::string document;
    // If the rows cannot be loaded the document stays empty and still replaces the earlier one, so
    // the next send returns 0 instead of posting old data.
    if (loadEntrantRows(&records, rows))
        document = participantsDocumentText(raceParticipantsLayout(form), rows, currentTwoDigitYear());
    KeptParticipants& k = kept();
    // Loading and formatting are done before the lock is taken, which is held only for the
    // exchange.
    std::lock_guard lock(k.mutex);
    k.records = records;
    k.document = std::move(document);
}

int sendListingUpload(const FieldDef* form, const std::string& file, const std::vector<int>& records,
                      const std::string& eventName, bool json) {
    // The participants path does not use file, and the RTRT path does not use eventName.
    return json ? sendParticipants(form, records, eventName) : sendRtrtBatch(form, file, records);
}

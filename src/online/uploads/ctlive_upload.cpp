/*
 * Builds the registration document of a set of records, sends it and writes the service's entry
 * ids back into the records. Both builders choose their columns through the mapping file and then
 * share one routine that assigns missing external ids and records which id went out for which
 * record. The upload uses that pairing to find the record for each element of the reply, after
 * following the service's job when there is one. The same mapping file is opened again for the
 * write-back, so it must still name the entry id field by then.
 */
#include "online/uploads/ctlive_upload.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "online/uploads/entrant_export.h"
#include "online/online_profile.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"

#include <map>
#include <mutex>
#include <thread>

namespace {

std::string mappingPath() { return raceFiles().pathForWriting(kCTLiveFieldsMapping); }

// Zero stands for "no usable number": blank text, other characters than digits, or more than 18
// digits, a limit that keeps stoll from overflowing. So "0012" gives 12, while "A12" and "-3" give
// 0.
long long numberOf(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(text);
}

// The external-id field: the mapping's "external_id" or "entry_external_id", else a field of
// either name.
FieldDef* externalIdField(FieldDef* form, const Dictionary& mapping) {
    // A mapping line counts only when its label is a field of this form; otherwise the search goes
    // on to the next key and then to the fields' own names.
    for (const char* key : {"external_id", "entry_external_id"})
        if (std::optional<std::string> label = mapping.get(key))
            if (FieldDef* f = dataFieldNamed(form, *label)) return f;
    for (const char* name : {"entry_external_id", "external_id"})
        if (FieldDef* f = dataFieldNamed(form, name)) return f;
    return nullptr;
}

// Record images are fixed-width, so the value is cut or padded with blanks to the field's length
// and its neighbours do not move: "42" in a field of five becomes "42" and three blanks. A field
// reaching past the image leaves it untouched.
void putField(std::string& image, const FieldDef& field, const std::string& value) {
    if (field.offset < 0 || static_cast<size_t>(field.offset + field.length) > image.size()) return;
    std::string fitted = value.substr(0, static_cast<size_t>(field.length));
    fitted.resize(static_cast<size_t>(field.length), ' ');
    image.replace(static_cast<size_t>(field.offset), fitted.size(), fitted);
}

}  // namespace

namespace {

// The document of the records through the columns (named as the service names them): a
// record without an external id is given the next one, kept in its record.
bool documentOf(FieldDef* form, const Dictionary& mapping, const std::vector<EntrantColumn>& columns,
                const std::vector<int>& records, const ExportOptions& options, CTLiveDocument& document) {
    document = {};
    FieldDef* external = externalIdField(form, mapping);
    if (!external) {
        infoBox("To upload registrations, you must have\na field called entry_external_id or a\nfield mapped to that "
                "name. The field must\nbe a search field and it must be included\nin the fields to be uploaded.");
        return false;
    }
    std::vector<EntrantRow> rows;
    if (!loadEntrantRows(&records, rows)) return false;
    const FieldSlice slice = FieldSlice::of(*external);
    // New external ids follow the largest one any live record holds.
    long long next = 1;
    {
        // The whole store is read, not just the chosen records, so that a new id cannot repeat one
        // held by a record outside this upload. With ids "7", "12" and "A5" the next one is 13;
        // with no numeric id it is 1.
        std::vector<EntrantRow> all;
        if (!loadEntrantRows(nullptr, all)) return false;
        for (const EntrantRow& r : all) next = std::max(next, numberOf(trimmedValue(slice.textOf(r.image))) + 1);
    }
    for (EntrantRow& row : rows) {
        std::string id = trimmedValue(slice.textOf(row.image));
        // An id that is blank, zero, not all digits or too long counts as missing and is replaced.
        if (numberOf(id) == 0) {
            id = std::to_string(next++);
            putField(row.image, *external, id);
            // The id is stored before the document is sent, so the reply can be matched to a
            // record that really holds it. If a later write fails, the records already written
            // keep their new ids.
            if (recordStore().write(row.record, row.image) != RecordStatus::Ok) {
                infoBox("Problem writing record %d", row.record);
                return false;
            }
        }
        // Both lists grow together, so the same index gives a record and the external id sent for
        // it; uploadCTLiveDocument relies on this.
        document.records.push_back(row.record);
        document.externalIds.push_back(id);
    }
    // The export runs after the loop because the new ids are placed in the row images there.
    document.text = exportEntrants(columns, rows, options, ExportMappings{});
    return true;
}

}  // namespace

bool buildCTLiveDocument(FieldDef* form, const std::vector<int>& records, CTLiveDocument& document) {
    const Dictionary mapping(mappingPath());
    // Columns: each mapping line whose value is a field, under the service's name.
    std::vector<EntrantColumn> columns;
    const std::string path = raceFiles().openForReading(kCTLiveFieldsMapping);
    if (FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r")) {
        char buffer[600];
        while (std::fgets(buffer, sizeof buffer, f)) {
            std::string line(buffer);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // The line splits at its first "=": "entry_id=Entry No" makes a column called entry_id
            // that is filled from the field labelled "Entry No". Lines without "=" or with a label
            // the form lacks are passed over, and the columns keep the file's order.
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            if (FieldDef* field = dataFieldNamed(form, line.substr(eq + 1))) {
                EntrantColumn column;
                column.name = line.substr(0, eq);
                column.hasField = true;
                column.field = FieldSlice::of(*field);
                columns.push_back(std::move(column));
            }
        }
        std::fclose(f);
    }
    ExportOptions options;
    options.isoDates = true;
    options.mode = ExportMode::Plain;
    return documentOf(form, mapping, columns, records, options, document);
}

// The columns come by value because the ones that stay are renamed and moved out of the list.
bool buildCTLiveListingDocument(FieldDef* form, std::vector<EntrantColumn> columns, const std::vector<int>& records,
                                char delimiter, bool header, CTLiveDocument& document) {
    const Dictionary mapping(mappingPath());
    // A data column the mapping does not name is left out; the others go under the service's
    // names. Results columns keep their place, time, pace and rate under their own headers.
    std::vector<EntrantColumn> named;
    for (EntrantColumn& c : columns) {
        if (c.results) {
            named.push_back(std::move(c));
            continue;
        }
        if (!c.hasField) continue;
        // The lookup runs backwards here: the listing knows the field's label, which is the
        // mapping's value, and needs the key in front of it.
        const std::optional<std::string> key = mapping.getKey(trimmedValue(c.name));
        if (!key) continue;
        c.name = *key;
        named.push_back(std::move(c));
    }
    ExportOptions options;
    options.delimiter = delimiter;
    options.header = header;
    options.isoDates = true;
    options.mode = ExportMode::Plain;
    return documentOf(form, mapping, named, records, options, document);
}

std::vector<int> ctLiveUploadRecords(FieldDef* form, bool all, const std::string& lastUpload) {
    std::vector<EntrantRow> rows;
    std::vector<int> out;
    if (!loadEntrantRows(nullptr, rows)) return out;
    const Dictionary mapping(mappingPath());
    const std::optional<std::string> label = mapping.get("entry_id");
    FieldDef* entryField = label ? dataFieldNamed(form, *label) : nullptr;
    for (const EntrantRow& row : rows) {
        if (!all) {
            const std::string stamp = modificationStamps().get(row.record);
            const bool noEntryId = entryField && trimmedValue(FieldSlice::of(*entryField).textOf(row.image)).empty();
            // Stamps are compared as text, so both must share a form that sorts by time. Once
            // there is a last upload, only a later stamp selects a record; an equal stamp or a
            // blank entry id does not.
            const bool changed = lastUpload.empty() ? (!stamp.empty() || noEntryId) : lastUpload < stamp;
            if (!changed) continue;
        }
        out.push_back(row.record);
    }
    return out;
}

CTLiveUploadOutcome uploadCTLiveDocument(CTLiveClient& client, FieldDef* form, const CTLiveDocument& document,
                                         const CTLiveUploadRun& run, const std::atomic<bool>& cancelled) {
    CTLiveUploadOutcome outcome;
    // One record is answered directly; from two on the service is asked for a job, whose first
    // reply may name an address to poll.
    const bool async = document.records.size() >= 2;
    std::string text;
    outcome.status = client.putRegistrations(document.text, async, text);
    if (outcome.status != OnlineStatus::Ok) return outcome;
    CTLiveUploadReply reply = readCTLiveUploadReply(text);
    if (async && reply.progressUrl.size() > 10) {
        // An address that fails this check is not polled, and the entries are then taken from the
        // first reply.
        if (!client.trustedProgressUrl(reply.progressUrl)) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "The job's progress address is not on the service's host; it is not followed");
        } else {
            const std::string progressUrl = reply.progressUrl;
            if (run.progress) run.progress("PROCESSING", "0", " 0.0");
            // The loop ends on cancel, on a failed poll, on a reply without a job or on a finished
            // job. A failed poll does not change the outcome's status; the last reply that could
            // be parsed is used below.
            while (!cancelled) {
                std::this_thread::sleep_for(run.pollInterval);
                // Checked again after the sleep, so a cancel during the wait sends no further
                // request.
                if (cancelled) break;
                std::string polled;
                if (client.jobProgress(progressUrl, polled) != OnlineStatus::Ok) break;
                CTLiveUploadReply next = readCTLiveUploadReply(polled);
                // A reply that cannot be parsed is dropped and asked for again after the next
                // wait, so it never replaces a good one.
                if (!next.parsed) continue;
                reply = std::move(next);
                if (!reply.hasJob) break;
                DebugLog("uploadCTLiveDocument: Status: %s", reply.status.c_str());
                if (run.progress) run.progress(reply.status, reply.rowsDone, reply.percentDone);
                if (reply.finished()) break;
            }
        }
    }
    // A cancelled run is reported as failed and writes no entry ids, although the request itself
    // had already been accepted.
    if (cancelled) {
        outcome.status = OnlineStatus::NetworkFailed;
        return outcome;
    }
    const Dictionary mapping(mappingPath());
    const std::optional<std::string> label = mapping.get("entry_id");
    FieldDef* entryField = label ? dataFieldNamed(form, *label) : nullptr;
    // Without the field there is nowhere to put the ids; the status stays Ok because the upload
    // went through, and the written count stays 0.
    if (!entryField) {
        infoBox("Can't find field: entry_id");
        return outcome;
    }
    // Turns the paired lists into a lookup by external id: with records {4, 9} and ids {"12",
    // "13"}, an element for "13" leads to record 9. The order of the reply's elements therefore
    // does not matter.
    std::map<std::string, int> byExternalId;
    for (size_t i = 0; i < document.records.size(); ++i) byExternalId[document.externalIds[i]] = document.records[i];
    std::string problems;
    bool showing = true;
    for (size_t i = 0; i < reply.entries.size(); ++i) {
        const CTLiveUploadReply::Entry& e = reply.entries[i];
        // A missing status is only noted; the element can still supply its entry id.
        if (e.status.empty()) problems += "Can't find status...";
        if (e.failed()) {
            ++outcome.rejected;
            // Once the callback returns false it is not called again, but later rejections are
            // still counted.
            if (showing && run.showRejected) showing = run.showRejected(e.text);
            continue;
        }
        if (e.entryId.empty()) {
            problems += "Can't find entry_id....";
            continue;
        }
        // The record is the one this upload sent under that external id.
        const auto it = byExternalId.find(e.externalId);
        if (e.externalId.empty() || it == byExternalId.end()) {
            problems += "Can't find entry_external_id\n";
            continue;
        }
        // Into the record as it is now: one patch, so nobody writes it between the read and the write.
        std::vector<RecordStore::Patch> patches;
        if (entryField->offset >= 0) {
            // Cut or padded to the field's width, as in putField, so the patch covers the whole
            // field and leaves nothing of a longer old id behind.
            std::string fitted = e.entryId.substr(0, static_cast<size_t>(entryField->length));
            fitted.resize(static_cast<size_t>(entryField->length), ' ');
            patches.push_back({entryField->offset, std::move(fitted)});
        }
        // Only patches the store accepts are counted, so the total can be lower than the number of
        // entries returned.
        if (recordStore().patch(it->second, patches) == RecordStatus::Ok) ++outcome.written;
    }
    // The file is replaced when this upload had problems; a run without any leaves an earlier one
    // in place.
    if (!problems.empty()) {
        const std::string path = raceFiles().pathForWriting("CTLiveError.txt");
        if (FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "w")) {
            std::fputs(problems.c_str(), f);
            std::fclose(f);
        }
    }
    return outcome;
}

std::shared_ptr<CTLiveClient> ctLiveUploadClient(const char* noLogin) {
    std::shared_ptr<CTLiveClient> client;
    switch (ctLiveClient(client)) {
    case CTLiveClient::Made::Ok: break;
    case CTLiveClient::Made::NoLogin: infoBox("%s", noLogin); return nullptr;
    case CTLiveClient::Made::NoConfig: infoBox("Problem opening CTLive"); return nullptr;
    }
    // The result of loading is ignored because the event id tested next decides: still empty means
    // that no event can be used.
    if (client->eventId.empty()) (void)client->loadSelectedEvent();
    if (client->eventId.empty()) {
        infoBox("No event selected\nGo to Online/ChronoTrack Live/Select event");
        return nullptr;
    }
    return client;
}

int sendCTLiveDocument(CTLiveClient& client, FieldDef* form, const CTLiveDocument& document) {
    CTLiveUploadRun run;
    run.showRejected = [](const std::string& element) {
        return yesNoBox("%s\n\nDo you want to see more errors?", element.c_str()) == 'Y';
    };
    // The foreground upload has no way to cancel, so the flag stays false and the job is followed
    // until the polling loop ends by itself.
    const std::atomic<bool> cancelled{false};
    const CTLiveUploadOutcome outcome = uploadCTLiveDocument(client, form, document, run, cancelled);
    if (outcome.status != OnlineStatus::Ok) {
        infoBox("Problem uploading to ChronoTrack Live\nLogin/password okay?");
        return -1;
    }
    return outcome.written;
}

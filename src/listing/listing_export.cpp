// EXPORT: the listed records as data, a delimited file for another program or the upload
// document of an online registration or results service (UPLOAD TO, RESULTS TO). For RTRT
// the run sends the records itself, in batches of 2000.

#include "core/ui_host.h"
#include "core/race_state.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_run.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

#include <chrono>
#include <ctime>
#include <thread>

// The online system chosen in the main window (platform numbering), not the registration
// platform of the last online command, whose numbering differs (TFRRS 17 there, 18 here).
int currentOnlinePlatform() { return raceState().onlineSystem; }

namespace {

// The pause after each RTRT batch.
constexpr int rtrtPauseMs = 1000;

// The columns of an export: the listing's own, or when it has none every data field.
std::vector<ExportColumn> exportColumns(const ListingDef& def, RecordEngine& db) {
    std::vector<ExportColumn> columns;
    // A single field counts as no columns of its own. A default column then goes first, so the
    // result is one longer than the list from databaseColumns.
    if (def.fields.size() == 1) {
        columns.push_back(ExportColumn{});
        for (const ExportColumn& c : databaseColumns(db.form)) columns.push_back(c);
        return columns;
    }
    for (const auto& f : def.fields) {
        ExportColumn c;
        c.header = f->header;
        c.field = f->dataField;
        // A results column brings its times.
        if (f->event && !f->dataField) {
            // This points into the listing's field and copies nothing, so the columns must not
            // outlive `def`.
            c.times = &f->values;
            c.place = f->place;
            c.startEvent = f->startEvent;
            c.percent = f->ageGradePercent != 0;
            c.timeFormat = f->timeFormat;
            c.paceDistance = f->paceDistance;
            c.paceHeader = f->paceHeader;
            c.rateDistance = f->rateDistance;
            c.rateHeader = f->rateHeader;
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

// Stamps the upload in UTC, to the second. tm_year counts from 1900 and tm_mon from 0, so January
// prints as 01. uploadRtrt calls this once, before its loop, so that all batches of one upload
// carry the same id.
std::string jobId() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace

void ListingRun::exportRows(const std::vector<ExportColumn>& columns, FILE* file, const std::vector<int>& list,
                            char delimiter, bool header, bool isoDates, int kind, int firstRow) {
    // Kind 0 is the plain delimited file; other kinds go to the online system's own writer, the
    // only one that uses `firstRow`.
    if (kind == 0) {
        writeDelimitedList(db, columns, file, delimiter, header, list, isoDates);
    } else {
        listingOutputs().exportForSystem(db, columns, file, list, delimiter, header, isoDates, kind, firstRow);
    }
}

bool ListingRun::exportRecords() {
    // These three values hand over the record list without columns and without `output`. The test
    // comes before the one for an empty list, so an empty list is handed over too and brings no
    // message.
    if (prt.uploadTo == 3 || prt.uploadTo == 5 || prt.uploadTo == 7) {
        listingOutputs().exportParticipants(db, records);
        return true;
    }
    if (records.empty()) {
        if (prt.uploadTo != 0) runner.host().info("No entries to upload.");
        return false;
    }
    std::vector<ExportColumn> columns = exportColumns(def, db);
    // The batches go through files of their own, so this branch leaves `output` alone and returns
    // false, as an empty list does. False is therefore not a sign of failure here.
    if (prt.uploadTo == 10) {
        uploadRtrt(columns);
        return false;
    }
    if (!output) return true;
    if (prt.uploadTo != 0) {
        exportRows(columns, output, records, def.delimiter, def.columnHeaders, true, prt.uploadTo, 0);
    } else if (prt.resultsTo != 0) {
        // resultsRow carries on from one export to the next: when it is 0 and 30 records are
        // listed, they go out with first row 0 and the next export gets 30. It may only advance
        // after the export has used it.
        exportRows(columns, output, records, def.delimiter, def.columnHeaders, true, prt.resultsTo, prt.resultsRow);
        prt.resultsRow += static_cast<int>(records.size());
    } else {
        // Here the bit of value 2 in exportMode chooses ISO dates, so modes 2 and 3 turn them on;
        // the two online branches above use them regardless.
        exportRows(columns, output, records, def.delimiter, def.columnHeaders, (def.exportMode & 2) != 0, 0, 0);
    }
    return true;
}

void ListingRun::uploadRtrt(const std::vector<ExportColumn>& columns) {
    ListingOutputs& outputs = listingOutputs();
    ui::UiHost& host = ui::uiHost();
    host.openWaitDialog("Please wait.");
    std::vector<int> list;
    // Zero entries are dropped before counting, so that the batch total and the progress lines fit
    // what is sent.
    for (int r : records) {
        if (r != 0) list.push_back(r);
    }
    constexpr size_t kBatch = 2000;
    const size_t count = list.size();
    // Rounds up: 4500 records give 4499 / 2000 + 1 = 3 batches, of 2000, 2000 and 500. A count of
    // 0 is handled apart because `count - 1` would wrap around.
    const size_t batches = count == 0 ? 0 : (count - 1) / kBatch + 1;
    const std::string job = jobId();
    size_t uploaded = 0;
    size_t batch = 1;
    for (size_t start = 0; start < count; start += kBatch, ++batch) {
        size_t n = std::min(kBatch, count - start);
        host.setWaitLine(2, "Uploading " + std::to_string(n) + " registrations.");
        std::vector<int> part(list.begin() + static_cast<long>(start), list.begin() + static_cast<long>(start + n));
        FILE* file = std::fopen("RTRTPutRegistrations.txt", "wb");
        if (!file) continue;
        exportRows(columns, file, part, ',', true, true, 10, 0);
        // The file has to be closed before registrationUpload, which gets it by name: until then
        // rows may still sit in the stream's buffer.
        std::fclose(file);
        if (FILE* meta = std::fopen("RTRTMetadata.txt", "wb")) {
            std::fprintf(meta, "&jobtype=%s&batch=%zu/%zu&jobid=%s\n", "complete", batch, batches, job.c_str());
            std::fclose(meta);
        }
        outputs.registrationUpload("RTRTPutRegistrations.txt", part, db, "", "", false);
        uploaded += n;
        host.setWaitLine(1, "Uploaded " + std::to_string(uploaded) + " registrations.");
        std::this_thread::sleep_for(std::chrono::milliseconds(rtrtPauseMs));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(rtrtPauseMs));
    outputs.saveUploadTime();
    host.closeWaitDialog();
}

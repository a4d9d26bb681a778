/*
 * Copies RaceIt registrations into race records, one page of ids at a time. Two field mappings,
 * one for standard columns and one for custom questions, turn each registration's columns into a
 * record image, which is written over the record with the same id or as a new one. The
 * registration id field is settled before the first request, since each lookup depends on it. Each
 * finished page saves the mappings and moves the start id forward, and a cancel or failure returns
 * at once with the counts so far.
 */
#include "online/downloads/raceit_download.h"

#include "core/dates.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "online/downloads/downloaded_records.h"
#include "online/downloads/raceit_pages.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRaceItRegSystem = 7;

}  // namespace

std::string raceItValue(const std::string& value) {
    // "3/14/1985" is read as month 3, day 14, year 1985. The count is needed because sscanf alone
    // would also accept "3/14/1985/7".
    if (std::count(value.begin(), value.end(), '/') != 2) return value;
    int month = 0, day = 0, year = 0;
    if (std::sscanf(value.c_str(), "%d/%d/%d", &month, &day, &year) != 3) return value;
    std::string date;
    formatDate(date, year, month, day);
    return date;
}

RaceItDownloadOutcome downloadRaceItRegistrations(RaceItClient& client, const RaceItDownload& run, FieldDef* form,
                                                  FieldQuestion ask, const std::atomic<bool>& cancelled) {
    RaceItDownloadOutcome outcome;
    // end starts as Failed, so the plain returns below report failure, and a run that stops before
    // finishing a page hands back the start it was given.
    outcome.nextStart = run.start;
    if (!form || run.pageSize <= 0) return outcome;
    FieldMapping standard(form, raceFiles().pathForWriting(fieldMappingFileName(kRaceItRegSystem)), kRaceItRegSystem,
                          ask);
    FieldMapping custom(form, raceFiles().pathForWriting(kRaceItCustomMappingFile), kRaceItRegSystem, ask);
    FieldDef* idField = standard.find("registration_id", "registration_id");
    if (standard.cancelled()) {
        outcome.end = RaceItDownloadOutcome::End::Cancelled;
        return outcome;
    }
    // Existing registrations are looked up through this field; without that lookup a repeated
    // download couldn't find the records it has to overwrite.
    if (!idField || !idField->isSearchField()) {
        infoBox("The \"%s\" field must be a search field.", "registration_id");
        return outcome;
    }
    DownloadedRecords records(form, false);
    const std::string blank = records.blankImage();
    long long start = run.start;
    for (;;) {
        // Polled before each page and each registration; records already written stay written.
        if (cancelled) {
            outcome.end = RaceItDownloadOutcome::End::Cancelled;
            return outcome;
        }
        std::string reply;
        if (client.getRegistrations(run.eventId, run.pageSize, start, reply) != OnlineStatus::Ok) {
            infoBox("Problem in download");
            return outcome;
        }
        ++outcome.pages;
        const RaceItPage page = readRaceItPage(reply);
        reply.clear();
        outcome.broken += page.broken;
        if (page.broken > 0)
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     std::to_string(page.broken) + " registrations of a page were not closed");
        for (const RaceItRegistration& r : page.registrations) {
            if (cancelled) {
                outcome.end = RaceItDownloadOutcome::End::Cancelled;
                return outcome;
            }
            const std::string id = std::to_string(r.id);
            const int record = records.find(idField, searchKeyOf(*idField, id, kRaceItRegSystem), "");
            // Each registration starts from a fresh blank, so nothing carries over from the one
            // before. A found record is read over it, so fields this download doesn't store keep
            // their values.
            std::string image = blank;
            if (record >= 0 && !records.read(record, image)) {
                infoBox("Problem in download");
                return outcome;
            }
            standard.store("registration_id", id, image);
            for (const RaceItColumn& c : r.columns) {
                FieldMapping& mapping = c.custom ? custom : standard;
                mapping.store(c.name, raceItValue(c.value), image);
                // Leaves only the column loop; the test after it returns before the write, so a
                // half-filled image is never stored.
                if (mapping.cancelled()) break;
            }
            if (standard.cancelled() || custom.cancelled()) {
                outcome.end = RaceItDownloadOutcome::End::Cancelled;
                return outcome;
            }
            if (records.write(record, image, "") != RecordStatus::Ok) {
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "A record could not be written after " + std::to_string(outcome.written));
                infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d", outcome.written);
                return outcome;
            }
            ++outcome.written;
        }
        // Saved after each page so that the mappings outlast a later failure. A failed save is
        // only logged, and the download goes on.
        if (!standard.save() || !custom.save())
            DebugLog("downloadRaceItRegistrations: a field mapping could not be kept");
        // A page without registrations keeps the start: an id not yet given out comes later.
        start = page.lastId >= start ? page.lastId + 1 : start;
        // Moves only once the whole page is written: from 1000 with a last id of 1249 it becomes
        // 1250. A stop inside a page leaves it at that page's start, and a rerun finds the records
        // already written by their id.
        outcome.nextStart = start;
        if (run.pageDone) run.pageDone(outcome.written);
        // With a page size of 250, pages that start 250, 250 and 40 registrations end the loop
        // after the third.
        if (page.started == 0 || page.started < run.pageSize) break;
    }
    outcome.end = RaceItDownloadOutcome::End::Done;
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Total downloaded: " + std::to_string(outcome.written));
    return outcome;
}

#include "online/downloads/ctlive_download.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/text_files.h"
#include "online/downloads/ctlive_mapping.h"
#include "online/downloads/downloaded_records.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <cstdio>

namespace {

// ChronoTrack Live's RegSystem code.
constexpr int kCTLive = 4;

bool allDigits(const std::string& s) {
    return !s.empty() && s.size() < 19 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The value as the field keeps it: dates only as year-month-day, with a month and a day that
// can be (another order read that way would store nonsense over the field).
std::string converted(const FieldDef& field, const std::string& value) {
    if (field.isDate) {
        int y = 0, m = 0, d = 0;
        if (std::sscanf(value.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return {};
        if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31) return {};
        return formatFieldValue(field, value, 9);
    }
    return formatFieldValue(field, value, kCTLive);
}

std::vector<CTLiveColumn> columnDescriptions() {
    std::vector<CTLiveColumn> columns;
    const std::string path = raceFiles().openForReading(kCTLiveColumnsFile);
    if (!path.empty()) (void)readCTLiveColumns(readWholeFile(path).value_or(""), columns);
    return columns;
}

}  // namespace

CTLiveOutcome downloadCTLive(CTLiveClient& client, const CTLiveDownload& run, FieldDef* form, FieldQuestion ask,
                             const std::atomic<bool>& cancelled) {
    CTLiveOutcome outcome;
    const bool teams = run.what == CTLiveResource::Teams;
    const bool entries = run.what == CTLiveResource::EventEntries || run.what == CTLiveResource::RaceEntries;
    const long long since = entries && run.incremental ? run.stamp : 0;
    outcome.tracked = since;
    CTLiveMapping mapping(form, teams, columnDescriptions(), std::move(ask));
    DownloadedRecords records(form, false);
    const std::string blank = records.blankImage();
    for (int page = 1;; ++page) {
        if (cancelled) {
            outcome.end = CTLiveOutcome::End::Cancelled;
            return outcome;
        }
        std::string body;
        if (client.fetchPage(run.what, run.race, page, run.pageSize, since + 1, body) != OnlineStatus::Ok) {
            outcome.message = "No registrations to download or problem in download";
            return outcome;
        }
        ++outcome.pages;
        if (body.size() <= 9) {
            if (teams) outcome.message = "No teams to download";
            break;
        }
        CTLivePage rows = readCTLivePage(body);
        body.clear();
        if (rows.errorReply) {
            DebugLog("downloadCTLive: the service answered page %d with an error", page);
            break;
        }
        std::vector<FieldDef*> fields(rows.header.size(), nullptr);
        int mtimeColumn = -1;
        for (size_t c = 0; c < rows.header.size(); ++c) {
            if (rows.header[c] == "entry_mtime") mtimeColumn = static_cast<int>(c);
            fields[c] = mapping.resolve(rows.header[c]);
            if (mapping.cancelled()) {
                outcome.end = CTLiveOutcome::End::Cancelled;
                return outcome;
            }
        }
        const char* keyName = teams ? "team_id" : "entry_id";
        std::string mapped;
        FieldDef* keyField = mapping.mappedField(keyName, &mapped);
        if (!keyField && !rows.header.empty() && rows.header.front() == keyName) keyField = fields.front();
        if (keyField && !keyField->isSearchField()) {
            infoBox("Field entry_id must be a search field.");
            return outcome;
        }
        if (!keyField && !teams) {
            if (!mapped.empty())
                infoBox("You must have a field \"entry_id\" or one mapped to it.\nYou have it mapped to \"%s\" but you "
                        "don't have such a field.",
                        mapped.c_str());
            else
                infoBox("You must have a field \"entry_id\" or one mapped to it.\n");
            return outcome;
        }
        int written = 0;
        for (const std::vector<std::string>& row : rows.rows) {
            if (cancelled) {
                outcome.end = CTLiveOutcome::End::Cancelled;
                return outcome;
            }
            std::string image = blank;
            int record = -1;
            if (keyField && !row.empty() && !row.front().empty()) {
                record = records.find(keyField, searchKeyOf(*keyField, row.front(), kCTLive), "");
                if (record >= 0 && !records.read(record, image)) {
                    outcome.message = "Problem in download";
                    return outcome;
                }
            }
            for (size_t c = 0; c < row.size() && c < fields.size(); ++c) {
                if (static_cast<int>(c) == mtimeColumn && allDigits(row[c]))
                    outcome.tracked = std::max(outcome.tracked, std::stoll(row[c]));
                FieldDef* field = fields[c];
                if (!field || field->offset < 0 || static_cast<size_t>(field->offset + field->length + 2) > image.size())
                    continue;
                std::string value = converted(*field, row[c]);
                if (value.empty()) continue;
                value.resize(static_cast<size_t>(field->length), ' ');
                image.replace(static_cast<size_t>(field->offset), value.size(), value);
            }
            if (records.write(record, image, "") != RecordStatus::Ok) {
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "A record could not be written after " + std::to_string(outcome.written));
                outcome.message = "Problem writing the downloaded registrations.";
                (void)mapping.save();
                return outcome;
            }
            ++written;
            ++outcome.written;
        }
        if (!mapping.save()) DebugLog("downloadCTLive: the field mapping could not be kept");
        if (run.pageDone) run.pageDone(outcome.written);
        if (written + rows.dropped != run.pageSize || written + rows.dropped == 0) break;
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Total downloaded: " + std::to_string(outcome.written));
    outcome.message = "Done. Total downloaded: " + std::to_string(outcome.written);
    outcome.end = CTLiveOutcome::End::Done;
    return outcome;
}

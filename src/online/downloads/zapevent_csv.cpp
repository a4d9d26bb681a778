#include "online/downloads/zapevent_csv.h"

#include "core/debug_log.h"
#include "core/delimited_line.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/url_encoding.h"
#include "online/downloads/downloaded_records.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

long long numberOf(const std::string& text) {
    if (!isDecimalId(text)) return 0;
    return std::strtoll(text.c_str(), nullptr, 10);
}

bool blankRow(const std::string& line) { return line.find_first_not_of(" ,\r\n") == std::string::npos; }

struct Column {
    FieldDef* field = nullptr;
};

}  // namespace

std::vector<std::vector<std::string>> csvRecords(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] == '"') quoted = !quoted;
        if (!end && (quoted || text[i] != '\n')) continue;
        std::string line(text.substr(start, i - start));
        start = i + 1;
        if (blankRow(line)) {
            out.emplace_back();
            continue;
        }
        std::vector<std::string> fields;
        for (LineListPtr f = split_delimited_line(line, ','); f; f = std::move(f->next)) fields.push_back(f->text);
        out.push_back(std::move(fields));
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string zapEventPagePath(const ParticipantDownload& run, const ServiceClient::Session& session, long long afterId) {
    if (!isDecimalId(run.raceId) || afterId < 0) return {};
    std::string query = "&event_id=" + run.raceId;
    if (!run.eventIds.empty()) {
        if (!isDecimalId(run.eventIds.front())) return {};
        query += "&activity_id=" + run.eventIds.front();
    }
    // Each page is the first after the last participant id read: a participant leaving the
    // list between two pages moves no other into a page already read.
    query += "&results_per_page=" + std::to_string(run.pageSize) + "&page=1&after_participant_id=" +
             std::to_string(afterId);
    return "event/getparticipants/?tmp_key=" + urlEncode(session.key) + "&tmp_secret=" + urlEncode(session.secret) +
           query + "&format=csv";
}

DownloadOutcome downloadZapEventParticipants(ServiceClient& client, const ParticipantDownload& run, FieldDef* form,
                                             FieldQuestion ask, const std::atomic<bool>& cancelled) {
    constexpr int kZapEvent = 14;
    DownloadOutcome outcome;
    outcome.highestModified = run.stamp;
    outcome.highestId = run.afterId;
    FieldMapping mapping(form, raceFiles().pathForWriting(fieldMappingFileName(kZapEvent)), kZapEvent, std::move(ask));
    const KeptMappingSave saveMapping(mapping, "downloadZapEventParticipants");
    DownloadedRecords records(form, false);
    const std::string blank = records.blankImage();
    FieldDef* eventField = mapping.find("activity_name");
    if (mapping.cancelled()) {
        outcome.end = DownloadOutcome::End::Cancelled;
        return outcome;
    }
    long long afterId = run.afterId;
    for (;;) {
        if (cancelled) {
            outcome.end = DownloadOutcome::End::Cancelled;
            return outcome;
        }
        const std::string path = zapEventPagePath(run, client.session(), afterId);
        if (path.empty())
            return downloadFailed(outcome, "ZapEvent cannot be asked: the event or an activity has no id it takes");
        platform::HttpRequest request;
        request.url = client.serviceUrl(path);
        request.carriesSecret = true;
        platform::HttpReply reply;
        if (const OnlineStatus sent = client.request(request, reply, "downloadZapEventParticipants");
            sent != OnlineStatus::Ok)
            return downloadFailed(outcome, requestFailureText(run.service, sent, reply));
        ++outcome.pages;
        // An error reply says so in place of the header line. Rows are not looked at: a
        // participant's text may hold the word ("Terror Trail").
        const std::string head = reply.body.substr(0, std::min(reply.body.find('\n'), reply.body.size()));
        if (head.find("Error") != std::string::npos || head.find("error") != std::string::npos) {
            outcome.failure = "ZapEvent refused the page: " + head;
            infoBox("Error in download:\n%s", head.c_str());
            return outcome;
        }
        std::vector<std::vector<std::string>> rows = csvRecords(reply.body);
        reply.body.clear();
        if (rows.empty()) break;
        // Every column is looked up, also after "Ignore all": the id column is always read.
        const std::vector<std::string>& header = rows.front();
        std::vector<Column> columns(header.size());
        int idColumn = -1, modifiedColumn = -1, activityColumn = 1;
        for (size_t c = 0; c < header.size(); ++c) {
            if (header[c] == "participant_id") idColumn = static_cast<int>(c);
            if (header[c] == "last_modified") modifiedColumn = static_cast<int>(c);
            if (header[c] == "activity_id") {
                activityColumn = static_cast<int>(c);
                continue;  // written as the event's name
            }
            columns[c].field = mapping.find(header[c], "participant_id");
            if (mapping.cancelled()) {
                outcome.end = DownloadOutcome::End::Cancelled;
                return outcome;
            }
        }
        FieldDef* idField = idColumn >= 0 ? columns[static_cast<size_t>(idColumn)].field : nullptr;
        if (!idField) {
            infoBox("Could not find field mapped to \"participant_id\"");
            return outcome;
        }
        if (!idField->isSearchField()) {
            infoBox("The \"participant_id\" field must be a search field.");
            return outcome;
        }
        int participants = 0;
        long long lastId = afterId;  // the page's last participant id
        bool ordered = true;
        for (size_t r = 1; r < rows.size(); ++r) {
            if (cancelled) {
                outcome.end = DownloadOutcome::End::Cancelled;
                return outcome;
            }
            const std::vector<std::string>& row = rows[r];
            if (row.empty()) continue;
            ++participants;
            std::string id = idColumn < static_cast<int>(row.size()) ? row[static_cast<size_t>(idColumn)] : "";
            const long long idNumber = numberOf(id);
            if (idNumber > 0) {
                ordered = ordered && idNumber > lastId;
                lastId = std::max(lastId, idNumber);
            }
            if (row.size() < 3 || row[2].empty()) continue;
            if (idNumber > 0 && idNumber <= INT32_MAX)
                outcome.highestId = std::max(outcome.highestId, static_cast<int>(idNumber));
            if (modifiedColumn >= 0 && modifiedColumn < static_cast<int>(row.size())) {
                const long long modified = numberOf(row[static_cast<size_t>(modifiedColumn)]);
                if (modified <= INT32_MAX)
                    outcome.highestModified = std::max(outcome.highestModified, static_cast<int>(modified));
            }
            int record = -1;
            if (idNumber > 0) record = records.find(idField, searchKeyOf(*idField, id, kZapEvent), "");
            std::string image = blank;
            if (record >= 0 && !records.read(record, image))
                return downloadFailed(outcome, "a record of the race could not be read");
            for (size_t c = 0; c < row.size() && c < columns.size(); ++c) {
                FieldDef* field = columns[c].field;
                if (!field) continue;
                const std::string value = formatFieldValue(*field, row[c], kZapEvent);
                if (value.empty() || field->offset < 0 ||
                    static_cast<size_t>(field->offset + field->length + 2) > image.size())
                    continue;
                std::string fitted = value.substr(0, static_cast<size_t>(field->length));
                fitted.resize(static_cast<size_t>(field->length), ' ');
                image.replace(static_cast<size_t>(field->offset), fitted.size(), fitted);
            }
            if (eventField && activityColumn < static_cast<int>(row.size())) {
                for (const OnlineRaceEvent& event : run.events)
                    if (event.id == row[static_cast<size_t>(activityColumn)]) {
                        std::string name = event.name.substr(0, static_cast<size_t>(eventField->length));
                        name.resize(static_cast<size_t>(eventField->length), ' ');
                        image.replace(static_cast<size_t>(eventField->offset), name.size(), name);
                    }
            }
            if (image == blank) continue;
            if (records.write(record, image, "") != RecordStatus::Ok) {
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "A record could not be written after " + std::to_string(outcome.written));
                infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d", outcome.written);
                return outcome;
            }
            ++outcome.written;
        }
        mapping.keepDecisions();
        if (run.pageDone) run.pageDone("", outcome.written);
        if (participants < run.pageSize) break;
        if (!ordered || lastId <= afterId)
            return downloadFailed(outcome, "ZapEvent's page was not in participant order");
        afterId = lastId;
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "Total downloaded: " + std::to_string(outcome.written));
    outcome.end = DownloadOutcome::End::Done;
    return outcome;
}

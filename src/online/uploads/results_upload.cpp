/*
 * Sends a race's results file to the online service as CSV, in chunks that each repeat the header
 * line. uploadResultsFile reads the whole file and settles the custom-field columns before it
 * touches the public results, then clears the set if the file starts at first place, then posts
 * chunk after chunk with retries. A chunk counts as sent only once parseResultsUploadReply finds
 * its reply accepted. The outcome gathers status, row count and message along the way, so that
 * after a failure the user can be told what the public page holds.
 */
#include "online/uploads/results_upload.h"

#include "core/debug_log.h"
#include "core/delimited_line.h"
#include "core/json_text.h"
#include "core/url_encoding.h"
#include "online/uploads/results_upload_fields.h"
#include "racedb/race_files.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A set name names a file of the race folder: no folder parts.
bool plainFileName(const std::string& name) {
    // Both kinds of slash are refused whatever the platform, and so is a NUL character, at which a
    // C-style path would end early.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The results file of the set: the listing writes ".GRU", older races may hold ".gru".
std::string resultsFilePath(const std::string& name) {
    const std::string upper = raceFiles().openForReading(name + ".GRU");
    if (!upper.empty()) return upper;
    const std::string lower = raceFiles().openForReading(name + ".gru");
    // When neither file can be opened, the ".GRU" path is returned all the same, so the caller's
    // failure message has a file to name.
    return lower.empty() ? raceFiles().pathForWriting(name + ".GRU") : lower;
}

// One whole line without its line end; false at the end of the file.
bool readRow(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // The file is opened in binary mode, so the carriage return of a CR LF line end is still
    // there. Each one in the line goes, not just the last.
    std::erase(line, '\r');
    return true;
}

// Serves for data rows as well as the header: resultsFileStartsComplete splits both this way so
// that their positions match.
std::vector<std::string> headerFields(const std::string& line) {
    std::vector<std::string> fields;
    LineListPtr list = split_delimited_line(line, ',');
    for (const LineList* f = list.get(); f; f = f->next.get()) fields.push_back(f->text);
    return fields;
}

// The header fields joined by commas, quoted where a field holds a comma or a quote.
std::string headerLine(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        const std::string& f = fields[i];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::string styledReply(std::string_view reply) {
    Json::Value root;
    // A reply that is not JSON, such as an HTML error page, is shown as it came but cut to 2000
    // characters.
    if (!parseJsonString(reply, root)) return std::string(reply.substr(0, 2000));
    return root.toStyledString();
}

// Called when the service reports the set as deleted: the kept list would still name it. A failed
// removal is ignored.
void forgetSetList(const std::string& eventId) {
    const std::string file = resultSetListFile(eventId);
    std::error_code ec;
    if (!file.empty()) std::filesystem::remove(file, ec);
}

// Clears the set before a complete upload; Ok when the set exists and is empty now.
OnlineStatus clearBeforeUpload(ServiceClient& client, const ResultSetTarget& target, long long setId,
                               ResultsUploadOutcome& out) {
    const std::string query = "&race_id=" + target.raceId + "&event_id=" + target.eventId +
                              "&individual_result_set_id=" + std::to_string(setId);
    std::string body;
    const OnlineStatus sent =
        resultSetExchange(client, target, "POST", "clear-results/", query, "", body, "uploadResultsFile");
    if (sent != OnlineStatus::Ok) {
        out.message = "The earlier results of the set could not be cleared; nothing was uploaded.";
        return sent;
    }
    const ResultsUploadReply reply = parseResultsUploadReply(body);
    // A deleted set is told apart from other refusals, because the caller must then not say that
    // the public results are unchanged.
    if (reply.setDeleted) {
        forgetSetList(target.eventId);
        out.setDeleted = true;
        out.message = "The results set has been deleted.\nTry your upload again.";
        return OnlineStatus::Refused;
    }
    if (!reply.accepted) {
        out.message = styledReply(body);
        return OnlineStatus::Refused;
    }
    return OnlineStatus::Ok;
}

}  // namespace

// The result starts as not accepted, so unreadable text or JSON that is not an object counts as a
// failure with an empty message. A missing or null "error" is what makes a reply accepted.
ResultsUploadReply parseResultsUploadReply(std::string_view reply) {
    ResultsUploadReply out;
    Json::Value root;
    if (!parseJsonString(reply, root) || !root.isObject()) return out;
    const Json::Value& error = root["error"];
    if (error.isNull()) {
        out.accepted = true;
        return out;
    }
    if (error.isObject() && error["error_msg"].isString()) out.message = error["error_msg"].asString();
    else if (error.isString()) out.message = error.asString();
    // The service's wording is the only sign of a deleted set, so this test depends on how the
    // message begins.
    out.setDeleted = out.message.starts_with("Result set deleted");
    return out;
}

// Tells a full list from a later part by the "place" column of the first row: "1" means complete,
// "251" means a continuation. A file without that column or without a data row is not complete.
bool resultsFileStartsComplete(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string header, first;
    if (!in || !readRow(in, header) || !readRow(in, first)) return false;
    const std::vector<std::string> names = headerFields(header);
    const auto place = std::find(names.begin(), names.end(), "place");
    if (place == names.end()) return false;
    const std::vector<std::string> row = headerFields(first);
    const size_t at = static_cast<size_t>(place - names.begin());
    // The first row may have fewer fields than the header, so the position is checked before it is
    // read.
    return at < row.size() && row[at] == "1";
}

ResultsUploadOutcome uploadResultsFile(ServiceClient& client, const ResultSetTarget& target, long long setId,
                                       const std::string& name, bool csvImport, const ResultsUploadPauses& pauses) {
    DebugLog("uploadResultsFile: set %lld, %s", setId, csvImport ? "CSV import" : "full results");
    ResultsUploadOutcome out;
    if (!plainFileName(name) || raceFiles().pathForWriting(name + ".GRU").empty()) {
        out.message = "No results file for this result set.";
        return out;
    }
    const std::string unchanged = "\nNothing was changed: the public results of \"" + name + "\" are as they were.";
    // Everything the upload needs is read before the set is cleared.
    const std::string path = resultsFilePath(name);
    std::ifstream in(path, std::ios::binary);
    std::string header;
    if (!in || !readRow(in, header)) {
        out.status = OnlineStatus::NotAvailable;
        out.message = "The results file \"" + path + "\" could not be read.";
        return out;
    }
    std::vector<std::string> rows;
    for (std::string row; readRow(in, row);) rows.push_back(std::move(row));
    in.close();
    std::vector<std::string> columns = headerFields(header);
    if (setId > 0) {
        // Custom-field columns go out as the set's field ids; new fields are made first.
        const int created = syncCustomFields(client, target, setId, columns, true, out.message);
        // The second pass runs only when the first one created fields, as their ids are needed in
        // the columns too. A negative result from either pass ends the upload before anything is
        // cleared.
        if (created < 0 || (created > 0 && syncCustomFields(client, target, setId, columns, false, out.message) < 0)) {
            out.status = OnlineStatus::Refused;
            out.message += unchanged;
            return out;
        }
    }
    // A file that starts at place 1 replaces what the set holds. One that starts later is added to
    // it, so clearing there would lose the earlier places.
    if (setId > 0 && resultsFileStartsComplete(path)) {
        out.status = clearBeforeUpload(client, target, setId, out);
        if (out.status != OnlineStatus::Ok) {
            // If the set is gone, the sentence that the public results are as they were would be
            // untrue, so it is left out.
            if (!out.setDeleted) out.message += unchanged;
            return out;
        }
        out.cleared = true;
    }
    const std::string head = headerLine(columns) + "\n";
    // The text ends with an open parameter, "csv=" or "request=", and each attempt appends the
    // encoded chunk to it. A CSV import names the set, while a full upload gives its id.
    std::string prefix = "&race_id=" + target.raceId + "&event_id=" + target.eventId;
    if (csvImport) prefix += "&result_set_name=" + urlEncode(name) + "&request_format=csv&csv=";
    else prefix += "&individual_result_set_id=" + std::to_string(setId) + "&request_format=csv&request=";
    const char* endpoint = csvImport ? "csv-import/" : "full-results/";
    const int total = static_cast<int>(rows.size());
    // What the public page holds when a chunk fails for good.
    auto nowShows = [&] {
        // The counts are read when the lambda is called, so the message reflects the chunks
        // accepted up to the failure.
        const std::string counted = std::to_string(out.rowsSent) + " of these " + std::to_string(total) + " rows";
        if (out.cleared)
            return "\nThe public results of \"" + name + "\" now show the first " + counted +
                   " (the earlier results were cleared): upload again to send them all.";
        return "\nThe public results of \"" + name + "\" now hold the first " + counted +
               " besides what they held before: upload again to send the rest.";
    };

    // The chunk that meets the end of the file goes even when it holds no row.
    for (size_t first = 0;; first += kResultsChunkRows) {
        const size_t end = std::min(rows.size(), first + kResultsChunkRows);
        std::string chunk = head;
        for (size_t r = first; r < end; ++r) {
            chunk += rows[r];
            chunk += '\n';
        }
        const int count = static_cast<int>(end - first);
        for (int attempt = 1;; ++attempt) {
            std::string body;
            out.status = resultSetExchange(client, target, "POST", endpoint, "", prefix + urlEncode(chunk), body,
                                           "uploadResultsFile");
            ResultsUploadReply reply;
            if (out.status == OnlineStatus::Ok) {
                reply = parseResultsUploadReply(body);
                if (reply.accepted) break;
                // A refusal needs a message from the service; an empty body or a reply without one
                // is reported as a bad reply. Both are tried again like a failed exchange.
                out.status = body.empty() || reply.message.empty() ? OnlineStatus::BadReply : OnlineStatus::Refused;
            }
            // Ends the upload at once, without using up the tries, because another attempt would
            // go to a set that no longer exists.
            if (reply.setDeleted) {
                forgetSetList(target.eventId);
                out.setDeleted = true;
                out.message = styledReply(body) + "\n\nTry again";
                return out;
            }
            if (attempt >= kChunkTries) {
                out.message = body.empty() ? "The results upload failed after " + std::to_string(out.rowsSent) + " rows."
                                           : styledReply(body);
                out.message += nowShows();
                return out;
            }
            DebugLog("uploadResultsFile: the chunk after %d rows failed; try %d of %d", out.rowsSent, attempt + 1,
                     kChunkTries);
            if (pauses.beforeRetry.count() > 0) std::this_thread::sleep_for(pauses.beforeRetry);
        }
        // Reached only through the break on an accepted reply, so retries of a chunk do not count
        // its rows twice.
        out.rowsSent += count;
        ++out.chunksSent;
        DebugLog("uploadResultsFile: %d rows sent", out.rowsSent);
        if (pauses.afterChunk.count() > 0) std::this_thread::sleep_for(pauses.afterChunk);
        // Only a chunk that is not full ends the loop. If the rows fill exactly two chunks, a
        // third goes out with the header alone; an empty file likewise sends one such chunk.
        if (end == rows.size() && count < kResultsChunkRows) break;
    }
    if (pauses.atEnd.count() > 0) std::this_thread::sleep_for(pauses.atEnd);
    out.status = OnlineStatus::Ok;
    return out;
}

#include "online/downloads/ctlive_pages.h"

#include "core/delimited_line.h"
#include "core/json_text.h"
#include "core/json_number.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace {

const Json::Value& member(const Json::Value& parent, const char* name) {
    static const Json::Value none;
    return parent.isObject() && parent.isMember(name) ? parent[name] : none;
}

// Strings as they are, integers in decimal, anything else empty.
std::string text(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (const auto n = jsonNumber<long long>(v)) return std::to_string(*n);
    if (const auto n = jsonNumber<unsigned long long>(v)) return std::to_string(*n);
    return {};
}

bool parse(std::string_view body, Json::Value& root) { return parseJsonWin1252(body, root) && !root.isNull(); }

bool allDigits(const std::string& s) {
    return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool statusSaysError(const Json::Value& object) {
    const Json::Value& status = member(object, "status");
    return status.isString() && lower(status.asString()).find("error") != std::string::npos;
}

}  // namespace

std::string ctLiveLocalDate(const std::string& unixSeconds) {
    if (!allDigits(unixSeconds)) return {};
    const long long seconds = std::stoll(unixSeconds);
    if (seconds == 0) return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", (tm.tm_year + 1900) % 10000, tm.tm_mon + 1, tm.tm_mday);
    return out;
}

bool readCTLiveEventPage(std::string_view body, std::vector<OnlineEvent>& events) {
    Json::Value root;
    if (!parse(body, root)) return false;
    const Json::Value& list = member(root, "event");
    if (!list.isArray()) return true;
    for (const Json::Value& e : list) {
        OnlineEvent event;
        event.name = text(member(e, "event_name"));
        event.id = text(member(e, "event_id"));
        event.date = ctLiveLocalDate(text(member(e, "event_start_time")));
        if (!event.name.empty() && !event.id.empty()) events.push_back(std::move(event));
    }
    return true;
}

void sortCTLiveEvents(std::vector<OnlineEvent>& events) { std::stable_sort(events.begin(), events.end(), newerEventFirst); }

int ctLivePageCount(const std::string& headerValue) {
    std::string v = headerValue;
    v.erase(0, v.find_first_not_of(" \t"));
    v.erase(v.find_last_not_of(" \t\r\n") + 1);
    if (!allDigits(v) || v.size() > 6) return 0;
    return std::stoi(v);
}

bool readCTLiveEvent(std::string_view body, std::string& id, std::string& name, std::string& date) {
    Json::Value root;
    if (!parse(body, root)) return false;
    name.clear();
    date.clear();
    const Json::Value& event = member(root, "event");
    if (event.isObject()) {
        id = text(member(event, "event_id"));
        name = text(member(event, "event_name"));
        date = ctLiveLocalDate(text(member(event, "event_start_time")));
    }
    return true;
}

bool readCTLiveRaces(std::string_view body, std::vector<CTLiveRace>& races) {
    races.clear();
    Json::Value root;
    if (!parse(body, root)) return false;
    const Json::Value& list = member(root, "event_race");
    if (!list.isArray()) return true;
    for (const Json::Value& r : list) {
        CTLiveRace race;
        race.name = text(member(r, "race_name"));
        race.id = text(member(r, "race_id"));
        races.push_back(std::move(race));
    }
    return true;
}

bool readCTLiveColumns(std::string_view body, std::vector<CTLiveColumn>& columns) {
    columns.clear();
    Json::Value root;
    if (!parse(body, root)) return false;
    const Json::Value& list = member(member(member(member(root, "meta"), "columns"), "entry"), "column");
    if (!list.isObject()) return true;
    std::vector<std::string> keys = list.getMemberNames();
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) columns.push_back({key, text(member(list[key], "description"))});
    return true;
}

bool ctLiveReplyRefused(std::string_view body) {
    Json::Value root;
    if (!parse(body, root)) return false;
    return statusSaysError(root) || statusSaysError(member(root, "job_progress"));
}

CTLivePage readCTLivePage(std::string_view body) {
    CTLivePage page;
    int statusColumn = -1;
    bool haveHeader = false;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= body.size(); ++i) {
        const bool end = i == body.size();
        if (!end && body[i] == '"') quoted = !quoted;
        if (!end && (quoted || body[i] != '\n')) continue;
        const std::string_view line = body.substr(start, i - start);
        start = i + 1;
        if (line.find_first_not_of(" ,\r") == std::string_view::npos) continue;
        if (!haveHeader) {
            haveHeader = true;
            if (line.find("errorCode") != std::string_view::npos) {
                page.errorReply = true;
                return page;
            }
            for (LineListPtr f = split_delimited_line(line, ','); f; f = std::move(f->next)) page.header.push_back(f->text);
            for (size_t c = 0; c < page.header.size(); ++c)
                if (page.header[c] == "entry_status") statusColumn = static_cast<int>(c);
            continue;
        }
        const int droppedBefore = page.dropped;
        LineListPtr fields = split_delimited_line(line, ',', statusColumn, &page.dropped);
        if (page.dropped != droppedBefore) {
            const LineListPtr all = split_delimited_line(line, ',');
            page.droppedKeys.push_back(all ? all->text : std::string());
        }
        if (!fields) continue;
        std::vector<std::string> row;
        for (LineListPtr f = std::move(fields); f; f = std::move(f->next)) row.push_back(f->text);
        page.rows.push_back(std::move(row));
    }
    return page;
}

CTLiveUploadReply readCTLiveUploadReply(std::string_view body) {
    CTLiveUploadReply reply;
    Json::Value root;
    if (!parse(body, root)) return reply;
    reply.parsed = true;
    const Json::Value* level = &root;
    const Json::Value& job = member(root, "job_progress");
    if (job.isObject()) {
        reply.hasJob = true;
        reply.progressUrl = text(member(job, "progressUrl"));
        const Json::Value& status = member(job, "status");
        reply.status = status.isString() ? status.asString() : text(status);
        auto number = [](const Json::Value& v) { return v.isNumeric() ? v.asString() : text(v); };
        reply.rowsDone = number(member(job, "rowsDone"));
        reply.percentDone = number(member(job, "percentDone"));
        level = &member(job, "results");
    }
    const Json::Value& entries = member(*level, "event_entry");
    if (!entries.isArray()) return reply;
    reply.hasEntries = true;
    for (const Json::Value& e : entries) {
        CTLiveUploadReply::Entry entry;
        entry.status = text(member(e, "status"));
        entry.entryId = text(member(e, "entry_id"));
        entry.externalId = text(member(e, "entry_external_id"));
        if (entry.failed()) entry.text = e.toStyledString();
        reply.entries.push_back(std::move(entry));
    }
    return reply;
}

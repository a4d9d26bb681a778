#include "online/downloads/service_init_data.h"

#include "core/json_files.h"
#include "core/json_number.h"
#include "racedb/race_files.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr const char* kUploadCondition = "upload_last_modified.txt";

std::string textOf(const Json::Value& object, const char* name, const std::string& fallback = "") {
    const Json::Value& v = object.isObject() ? object[name] : Json::Value::nullSingleton();
    return v.isString() ? v.asString() : fallback;
}

int intOf(const Json::Value& object, const char* name) {
    const Json::Value& v = object.isObject() ? object[name] : Json::Value::nullSingleton();
    return jsonNumber<int>(v).value_or(0);
}

bool readsLasta(int code) {
    return code == 5 || code == 6 || code == 8 || code == 11 || code == 15 || code == 16 || code == 20;
}
bool fullEvents(int code) { return code == 9 || code == 10 || code == 18 || code == 21; }

}  // namespace

const char* initDataFileName(int regSystem) {
    switch (regSystem) {
    case 2: return "ActiveWorks.ini";
    case 5: return "EventBrite.ini";
    case 6: return "RaceEntry.ini";
    case 8: return "RTRT.ini";
    case 9:
    case 10: return "RunSignUp.ini";
    case 11: return "SignMeUp.ini";
    case 12: return "TheDriven.ini";
    case 14: return "ZapEvent.ini";
    case 15: return "Pellmark.ini";
    case 16: return "imATHLETE.ini";
    case 18: return "MyLaps.ini";
    case 20: return "GetMeRegistered.ini";
    case 21: return "ESEO.ini";
    default: return "";
    }
}

void readInitData(int code, ServiceInitData& data, std::vector<InitDataEvent>& events) {
    const char* name = initDataFileName(code);
    const std::string path = *name ? raceFiles().openForReading(name) : std::string();
    const Json::Value init = path.empty() ? Json::Value() : readJson(path);
    if (readsLasta(code)) {
        data.lastDownload = textOf(init, "lasta");
        if (code == 8) data.lastUpload = textOf(init, "upload_lasta");
        const Json::Value& saved = init.isObject() ? init["events"] : Json::Value::nullSingleton();
        if (code == 15 && saved.isArray() && !saved.empty())
            for (size_t k = 0; k < events.size(); ++k) {
                const Json::Value& e = k < saved.size() ? saved[static_cast<Json::ArrayIndex>(k)] : Json::Value();
                events[k].selected = e.isObject() && e["selected"].isBool() && e["selected"].asBool();
            }
        return;
    }
    if (code == 2) {
        const Json::Value& ms = init.isObject() ? init["reg_unix_time_ms"] : Json::Value::nullSingleton();
        const double value = jsonNumber<double>(ms).value_or(0.0);
        // Truncated to whole milliseconds; a value no 64-bit count holds reads as 0.
        data.regUnixTimeMs = value > -9.2e18 && value < 9.2e18 ? static_cast<long long>(value) : 0;
        return;
    }
    data.regStart = intOf(init, "reg_start");
    data.regUnixTime = intOf(init, "reg_unix_time");
    data.previousRegStart = data.regStart;
    if (code != 9 && code != 10 && code != 18) return;
    data.lastUpload = textOf(init, "upload_lasta");
    const Json::Value& saved = init.isObject() ? init["events"] : Json::Value::nullSingleton();
    if (!saved.isArray()) return;
    for (size_t k = 0; k < events.size(); ++k) {
        if (saved.empty()) {
            events[k].regStart = events[k].regUnixTime = 0;
            events[k].selected = true;
            continue;
        }
        const Json::Value& e = k < saved.size() ? saved[static_cast<Json::ArrayIndex>(k)] : Json::Value();
        events[k].regStart = intOf(e, "reg_start");
        events[k].regUnixTime = intOf(e, "reg_unix_time");
        events[k].selected = e.isObject() && e["selected"].isBool() && e["selected"].asBool();
    }
}

bool saveInitData(int code, ServiceInitData& data, const std::vector<InitDataEvent>& events) {
    if (data.regStart < 0) data.regStart = 0;
    if (data.regUnixTime < 0) data.regUnixTime = 0;
    if (data.regUnixTimeMs < 0) data.regUnixTimeMs = 0;
    const char* name = initDataFileName(code);
    bool ok = true;
    if (*name) {
        Json::Value init(Json::objectValue);
        if (code == 2) init["reg_unix_time_ms"] = static_cast<double>(data.regUnixTimeMs);
        if (code == 5 || code == 6 || code == 8 || code == 11 || code == 12 || code == 15 || code == 16 || code == 20)
            init["lasta"] = data.lastDownload;
        if (code == 8) init["upload_lasta"] = data.lastUpload;
        if (code == 14) init["reg_start"] = data.regStart;
        if (fullEvents(code)) {
            init["reg_start"] = data.regStart;
            init["reg_unix_time"] = data.regUnixTime;
            init["upload_lasta"] = data.lastUpload;
        }
        if (fullEvents(code) || code == 15) {
            Json::Value list(Json::arrayValue);
            for (const InitDataEvent& e : events) {
                Json::Value event(Json::objectValue);
                event["event_name"] = e.name;
                if (code != 15) {
                    event["reg_start"] = e.regStart;
                    event["reg_unix_time"] = e.regUnixTime;
                }
                event["selected"] = e.selected;
                list.append(event);
            }
            init["events"] = list;
        }
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "\t";
        const std::string path = raceFiles().pathForWriting(name);
        std::ofstream out(path, std::ios::trunc);
        out << Json::writeString(writer, init) << '\n';
        out.close();
        ok = !path.empty() && out.good() && raceFiles().save(name);
    }
    if (!data.lastUpload.empty()) {
        const std::string path = raceFiles().pathForWriting(kUploadCondition);
        std::ofstream out(path, std::ios::trunc);
        char line[32];
        std::snprintf(line, sizeof line, "%-20s", "GT");
        out << line << data.lastUpload << '\n';
        out.close();
        ok = ok && !path.empty() && out.good() && raceFiles().save(kUploadCondition);
    }
    return ok;
}

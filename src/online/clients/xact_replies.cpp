/*
 * Turns the Xact service's JSON into plain C++ values. readXactReply sorts a reply body into
 * result, error or not JSON; readXactPrepare then reads the result of a prepare call into headers,
 * type codes, count and token. A cell's position gives its type code, by which xactCellText makes
 * its text, so the two lists must keep their positions.
 */
#include "online/clients/xact_replies.h"

#include "core/json_text.h"
#include "core/time_formats.h"
#include "online/downloads/participant_json.h"

#include <cstdio>
#include <ctime>

namespace {

// "0:MM:SS.01"
constexpr int kZeroMinutesHundredths = 12;


bool integerOf(const Json::Value& value, long long& out) {
    const std::optional<long long> n = jsonInteger(value);
    if (!n) return false;
    out = *n;
    return true;
}

}  // namespace

XactReply readXactReply(std::string_view body) {
    XactReply reply;
    Json::Value root;
    // Valid JSON that is not an object, such as an array, also counts as NotJson.
    if (!parseJsonString(body, root) || !root.isObject()) return reply;
    // A null error means success: {"error":null,"result":5} gives Result with 5.
    if (root.isMember("error") && !root["error"].isNull()) {
        reply.kind = XactReply::Kind::Error;
        reply.error = root["error"].toStyledString();
        while (!reply.error.empty() && reply.error.back() == '\n') reply.error.pop_back();
        return reply;
    }
    reply.kind = XactReply::Kind::Result;
    reply.result = root["result"];
    return reply;
}

std::vector<std::string> xactHeaderList(const Json::Value& headers) {
    std::vector<std::string> out;
    if (!headers.isArray()) return out;
    // A header that is not text becomes an empty one instead of being skipped, so later headers
    // keep their column numbers.
    for (const Json::Value& h : headers) out.push_back(h.isString() ? h.asString() : std::string());
    return out;
}

std::vector<int> xactDataTypeList(const Json::Value& dataTypes) {
    std::vector<int> out;
    if (!dataTypes.isArray()) return out;
    for (const Json::Value& t : dataTypes) {
        long long n = 0;
        if (t.isString()) {
            int v = 0;
            out.push_back(std::sscanf(t.asCString(), "%d", &v) == 1 ? v : 0);
        } else {
            // An unreadable or too large code becomes 0, the text type, and still holds its
            // column's place.
            out.push_back(integerOf(t, n) && n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : 0);
        }
    }
    return out;
}

bool readXactPrepare(const Json::Value& result, XactPrepare& out) {
    out = XactPrepare{};
    if (!result.isObject() || !result["headers"].isArray()) return false;
    long long count = 0;
    // A missing, negative or too large count stays 0, and the reply is still accepted.
    if (integerOf(result["count"], count) && count > 0 && count <= INT32_MAX) out.count = static_cast<int>(count);
    out.headersValue = result["headers"];
    out.dataTypesValue = result["datatypes"];
    out.headers = xactHeaderList(out.headersValue);
    out.dataTypes = xactDataTypeList(out.dataTypesValue);
    if (result["token"].isString()) out.token = result["token"].asString();
    return true;
}

std::string xactCellText(const Json::Value& value, int type) {
    long long n = 0;
    switch (type) {
    case 0:
        if (value.isString()) return value.asString();
        if (value.isNumeric() || value.isBool()) return value.asString();
        return {};
    case 1: return integerOf(value, n) ? std::to_string(n) : std::string();
    case 3: return "DATETIME";
    case 4: {
        if (!integerOf(value, n)) return {};
        const std::time_t t = static_cast<std::time_t>(n);
        std::tm tm{};
        // gmtime_r fails when the year does not fit into tm; the cell is then empty.
        if (!gmtime_r(&t, &tm)) return {};
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        return text;
    }
    case 5:
        // Milliseconds to hundredths; a time beyond what the formats hold stores nothing.
        if (!integerOf(value, n) || n == 0 || n < -2000000000LL || n > 2000000000LL) return {};
        // The division drops the last digit: 83456 milliseconds become 8345 hundredths.
        return format_time(static_cast<int>(n / 10), kZeroMinutesHundredths);
    case 6:
        if (!integerOf(value, n)) return {};
        if (n == 0) return "M";
        if (n == 1) return "F";
        // The space sets code 2 apart from a missing or unknown code, which gives an empty text.
        if (n == 2) return " ";
        return {};
    default: return {};
    }
}

// Names must match exactly, case included. Callers must test for -1 before using the result as an
// index.
int findColumnIndex(const std::vector<std::string>& headers, const std::string& name) {
    for (size_t i = 0; i < headers.size(); ++i)
        if (headers[i] == name) return static_cast<int>(i);
    return -1;
}

std::string compactXactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // Empty indentation makes JsonCpp write no line breaks between members.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

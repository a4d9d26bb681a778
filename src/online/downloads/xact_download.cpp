#include "online/downloads/xact_download.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "online/downloads/downloaded_records.h"
#include "online/clients/online_config_files.h"
#include "online/downloads/participant_json.h"
#include "online/clients/xact_replies.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

#include <algorithm>

namespace {

constexpr int kXactRegSystem = 13;


std::string idText(const Json::Value& value) {
    if (value.isString()) return value.asString();
    if (const auto n = jsonInteger(value)) return std::to_string(*n);
    return {};
}

// The element of the list whose "id" is the id; null when none.
const Json::Value* byId(const Json::Value& list, long long id) {
    if (!list.isArray()) return nullptr;
    for (const Json::Value& item : list)
        if (item.isObject() && jsonInteger(item["id"]) == id) return &item;
    return nullptr;
}

enum class Special { None, Version, Subevent, Category, Wave };

struct Column {
    FieldDef* field = nullptr;
    int type = 0;
    Special special = Special::None;
};

class RowWriter {
public:
    RowWriter(FieldDef* form, std::vector<Column> columns, const Json::Value& subevents, bool categoryByName,
              bool waveByName)
        : records_(form, false), columns_(std::move(columns)), subevents_(subevents),
          categoryByName_(categoryByName), waveByName_(waveByName), blank_(records_.blankImage()) {}

    // Writes the row; false when the record could not be read or written.
    bool write(const Json::Value& row, int& highestVersion) {
        if (!row.isArray() || row.empty() || columns_.empty()) return true;
        const Column& keyColumn = columns_.front();
        std::string key = xactCellText(row[0], keyColumn.type);
        if (key.empty()) key = idText(row[0]);
        int record = -1;
        if (keyColumn.field && !key.empty())
            record = records_.find(keyColumn.field, searchKeyOf(*keyColumn.field, key, kXactRegSystem), "");
        std::string image = blank_;
        if (record >= 0 && !records_.read(record, image)) return false;
        const Json::Value* categories = nullptr;
        const Json::Value* waves = nullptr;
        const size_t n = std::min(static_cast<size_t>(row.size()), columns_.size());
        for (size_t i = 0; i < n; ++i) {
            const Json::Value& value = row[static_cast<Json::ArrayIndex>(i)];
            if (value.isNull()) continue;
            const Column& c = columns_[i];
            if (c.special == Special::Version) {
                if (const auto v = jsonInteger(value); v && *v > highestVersion && *v <= INT32_MAX)
                    highestVersion = static_cast<int>(*v);
            }
            if (!c.field || c.field->offset < 0) continue;
            std::string text;
            const long long id = jsonInteger(value).value_or(0);
            switch (c.special) {
            case Special::Subevent:
                if (id == 0) continue;
                if (const Json::Value* s = byId(subevents_, id)) {
                    text = idText((*s)["mapping_id"]);
                    categories = &(*s)["categories"];
                    waves = &(*s)["waves"];
                }
                break;
            case Special::Category:
            case Special::Wave: {
                const bool category = c.special == Special::Category;
                const Json::Value* list = category ? categories : waves;
                const Json::Value* found = id != 0 && list ? byId(*list, id) : nullptr;
                if (found) text = (category ? categoryByName_ : waveByName_) ? idText((*found)["name"]) : std::to_string(id);
                break;
            }
            default: text = xactCellText(value, c.type); break;
            }
            const std::string formatted = formatFieldValue(*c.field, text, kXactRegSystem);
            if (formatted.empty()) continue;
            const size_t offset = static_cast<size_t>(c.field->offset);
            const size_t length = static_cast<size_t>(std::max(c.field->length, 0));
            if (offset + length + 2 > image.size()) continue;
            std::string fitted = formatted.substr(0, length);
            fitted.resize(length, ' ');
            image.replace(offset, length, fitted);
        }
        return records_.write(record, image, "") == RecordStatus::Ok;
    }

private:
    DownloadedRecords records_;
    std::vector<Column> columns_;
    const Json::Value& subevents_;
    bool categoryByName_, waveByName_;
    std::string blank_;
};

}  // namespace

XactDownloadOutcome downloadXactEntrants(XactClient& client, const XactDownload& run, FieldDef* form,
                                         FieldQuestion ask, const std::atomic<bool>& cancelled) {
    XactDownloadOutcome outcome;
    outcome.highestVersion = client.versionMark();
    if (!form || run.rowsPerChunk <= 0) return outcome;
    XactPrepare prepare;
    // A failed prepare leaves the kept headers and data types as they were.
    if (!readXactPrepare(client.prepareRetrieve(), prepare)) return outcome;
    if (cancelled) {
        outcome.end = XactDownloadOutcome::End::Cancelled;
        return outcome;
    }
    if (!writeRaceText(kXactHeadersFile, compactXactJson(prepare.headersValue)) ||
        !writeRaceText(kXactDataTypesFile, compactXactJson(prepare.dataTypesValue))) {
        infoBox("Problem writing %s", kXactHeadersFile);
        return outcome;
    }

    FieldMapping mapping(form, raceFiles().pathForWriting(fieldMappingFileName(kXactRegSystem)), kXactRegSystem,
                         std::move(ask));
    bool categoryByName = true, waveByName = true;
    std::vector<Column> columns;
    for (size_t i = 0; i < prepare.headers.size(); ++i) {
        const std::string& header = prepare.headers[i];
        Column c;
        c.type = i < prepare.dataTypes.size() ? prepare.dataTypes[i] : 0;
        // An ignored name column is tried by its id, which then stores ids, not names.
        auto byNameOrId = [&](const char* name, const char* idName, bool& byName) {
            FieldDef* field = mapping.find(name);
            if (!field && !mapping.cancelled() && mapping.status() == MappingStatus::NotImported) {
                field = mapping.find(idName);
                if (field) byName = false;
            }
            return field;
        };
        if (header == "version") {
            c.special = Special::Version;
            c.field = mapping.find(header);
        } else if (header == "subevent_id") {
            c.special = Special::Subevent;
            c.field = mapping.find("subevent_name");
        } else if (header == "category_id") {
            c.special = Special::Category;
            c.field = byNameOrId("category_name", "category_id", categoryByName);
        } else if (header == "wave_id") {
            c.special = Special::Wave;
            c.field = byNameOrId("wave_name", "wave_id", waveByName);
        } else {
            c.field = mapping.find(header);
        }
        if (mapping.cancelled()) {
            outcome.end = XactDownloadOutcome::End::Cancelled;
            return outcome;
        }
        columns.push_back(c);
    }
    if (!mapping.save()) DebugLog("downloadXactEntrants: the field mapping could not be kept");
    if (prepare.count == 0) {
        outcome.end = XactDownloadOutcome::End::Done;
        return outcome;
    }
    if (columns.empty() || !columns.front().field || !columns.front().field->isSearchField()) {
        infoBox("The \"%s\" column must be mapped to a search field.",
                prepare.headers.empty() ? "" : prepare.headers.front().c_str());
        return outcome;
    }

    RowWriter writer(form, std::move(columns), client.selectedEvent()["subevents"], categoryByName, waveByName);
    int highest = outcome.highestVersion;
    for (int chunk = 0;; ++chunk) {
        Json::Value rows;
        if (!client.retrieveEntrants(prepare.token, run.rowsPerChunk, chunk, rows)) return outcome;
        ++outcome.chunks;
        if (!rows.isArray()) rows = Json::Value(Json::arrayValue);
        for (const Json::Value& row : rows) {
            if (!writer.write(row, highest)) {
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "A record could not be written after " + std::to_string(outcome.written));
                infoBox("Problem writing the downloaded registrations.\nRegistrations downloaded: %d", outcome.written);
                return outcome;
            }
            ++outcome.written;
        }
        DebugLog("downloadXactEntrants: chunk: %u", rows.size());
        if (run.chunkDone) run.chunkDone(outcome.written);
        if (cancelled) {
            outcome.end = XactDownloadOutcome::End::Cancelled;
            return outcome;
        }
        if (static_cast<int>(rows.size()) < run.rowsPerChunk) break;
    }
    outcome.highestVersion = highest;
    outcome.end = XactDownloadOutcome::End::Done;
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Total downloaded: " + std::to_string(outcome.written));
    return outcome;
}

// The JSON results of the record output formatter: the run's metadata (once per print
// control), one page document per page with its columns, their types and placeholders, the
// rows and their record numbers and online identifiers, and the awards of a Pellmark awards
// upload. The documents go to the runner's results parts; the listing-file runner writes them.

#include "core/compact_json.h"
#include "core/dictionary.h"
#include "core/json_files.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/version.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_run_flags.h"
#include "listing/listing_text.h"
#include "listing/record_formatter.h"
#include "racedb/race_files.h"
#include "racedb/record_engine.h"

#include <algorithm>
#include <ctime>

namespace {

// tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give "2024-01". The text carries no
// zone suffix.
std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// Only blanks are cut, so tabs stay. A text of blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// The identifier field named by a field-mapping file of the race folder, or null.
FieldDef* mappedField(RecordEngine& db, const std::string& file, const char* key) {
    Dictionary mapping(raceFiles().openForReading(file));
    std::optional<std::string> name = mapping.get(key);
    if (!name) return nullptr;
    // The mapping names a label; the value is in the field linked after it, and that one counts
    // only when it is a data field.
    FieldDef* label = db.findField(trimmed(*name));
    return label && isDataField(label->next) ? label->next : nullptr;
}

}  // namespace

// Must run before the page and row methods, which use the identifier source and placeholder map
// chosen here. False means that the run lacks its required event id and must not go on.
bool RecordFormatter::jsonSetUp() {
    ListingRunFlags& flags = listingRunFlags();
    if (flags.videoUpload) count_ = 0;
    const int platform = currentOnlinePlatform();
    if (!prt_.jsonStarted) {
        int myLapsEventId = withListingProcessValues([](ListingProcessValues& v) { return v.myLapsEventId; });
        if (platform == kPlatformMyLaps && myLapsEventId == 0) {
            runner_.host().info("You must provide a MyLaps event_id");
            return false;
        }
        // Set only after the event id check, so a refused call does not use up the one chance to
        // write the metadata.
        prt_.jsonStarted = true;
        Json::Value metadata(Json::objectValue);
        metadata["datetime"] = utcStamp();
        metadata["origin"] = "Quoravel: " + getVersionString();
        if (Settings.raceYear != 0) metadata["year"] = Settings.raceYear;
        // Exactly one of the two members is written: a live or video upload adds to the results
        // already there, any other run asks for them to be cleared.
        if (prt_.liveUpload || flags.videoUpload) metadata["update"] = true;
        else metadata["clear_results"] = true;
        if (platform == kPlatformMyLaps) metadata["event_id"] = myLapsEventId;
        runner_.results.metadata = metadata;
    }
    if (platform == kPlatformRunSignUp || platform == kPlatformResults)
        identifierField_ = mappedField(db_, "RunSignUp_fields_mapping.ini", "registration_id");
    else if (platform == kPlatformPellmark)
        identifierField_ = mappedField(db_, "Pellmark_fields_mapping.ini", "participantId");
    if (platform == kPlatformResults) {
        std::vector<std::string> ids = listingOutputs().registrationIds();
        // A list in which every id is empty is not taken over, so such a run depends on the mapped
        // field alone for its identifiers.
        if (std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return !id.empty(); }))
            registrationIds_ = std::move(ids);
    }
    identifierWanted_ = !registrationIds_.empty() || identifierField_;
    if (prt_.externalReportTo == 5 || prt_.externalReportTo == 7)
        placeholderMapName_ = "RunSignUp_placeholder_mapping.ini";
    else if (prt_.externalReportTo == 3 || prt_.externalReportTo == 4)
        placeholderMapName_ = "MyLaps_placeholder_mapping.ini";
    if (!placeholderMapName_.empty()) {
        // Read as the race has it, saved with the answers of this run.
        std::string path = raceFiles().openForReading(placeholderMapName_);
        if (path.empty()) path = raceFiles().pathForWriting(placeholderMapName_);
        placeholderMap_ = std::make_unique<Dictionary>(path);
    }
    // The highest lap number over the lap fields, final times left out: fields with laps {1, 2}
    // and {5} raise maxLaps_ to 5.
    for (auto& f : def_.fields) {
        if (f->lapCounts.empty() || f->finalTime) continue;
        for (int n : f->lapCounts) maxLaps_ = std::max(maxLaps_, n);
    }
    return true;
}

// The saved mapping answers first and the host is asked only for an unknown heading. An ignored
// heading is saved with an empty value, while a missing answer saves nothing, so the same heading
// can be asked about again. The caller must have checked that placeholderMap_ is set.
std::string RecordFormatter::placeholderFor(const std::string& heading) {
    int index = 0;
    if (std::optional<std::string> known = placeholderMap_->getNext(heading, index)) return *known;
    bool ignore = false;
    std::optional<std::string> answer = runner_.host().askPlaceholder(heading, ignore);
    if (ignore) {
        placeholderMap_->add(heading, "");
        return {};
    }
    if (!answer) return {};
    // The cut to 47 bytes comes before both uses, so the page and the saved mapping hold the same
    // value.
    std::string value = answer->substr(0, 47);
    placeholderMap_->add(heading, value);
    return value;
}

// Keeps the column arrays parallel: entry k of each describes column k. With a map in use, a
// column that has nothing to ask still gets an empty placeholder and a false split mark, because
// skipping it would shift the later columns.
void RecordFormatter::jsonHeading(const std::string& heading, const char* type, const std::string& asked) {
    headings_.append(heading);
    types_.append(type);
    if (!placeholderMap_) return;
    std::string placeholder = asked.empty() ? std::string() : placeholderFor(asked);
    placeholders_.append(placeholder);
    splits_.append(placeholder == "[SPLIT_TIME]");
}

void RecordFormatter::jsonPageStart() {
    page_ = Json::Value(Json::objectValue);
    rows_.clear();
    rowIds_.clear();
    identifiers_.clear();
    headings_ = Json::Value(Json::arrayValue);
    types_ = Json::Value(Json::arrayValue);
    placeholders_ = Json::Value(Json::arrayValue);
    splits_ = Json::Value(Json::arrayValue);
    const bool pellmarkReport = prt_.externalReportTo == 13;
    // The header belongs to the listing's first page, so a page starting at place 2 or later gets
    // null. A Pellmark report repeats it on every page that has header lines.
    if (def_.fromPlace < 2 || (pellmarkReport && !def_.headerLines.empty())) {
        Json::Value header(Json::arrayValue);
        bool marked = false;
        for (const std::string& line : def_.headerLines) {
            if (line.empty()) continue;
            size_t start = line.find_first_not_of(' ');
            // A line of blanks alone is kept as it is, while other lines lose their leading
            // blanks.
            header.append(start == std::string::npos ? line : line.substr(start));
            if (line.size() >= 2 && hasNumberMarker(line)) marked = true;
        }
        // A Pellmark header needs a number marker. When no line brings one, the run's last
        // sub-event supplies it: id 42 adds "##42##".
        if (pellmarkReport && !marked) header.append("##" + std::to_string(runner_.lastPellmarkSubEventId) + "##");
        page_["header"] = header;
    } else {
        page_["header"] = Json::Value();
    }
}

// Opens the row's text and records its number, and its identifier when wanted, before any cell is
// added. The three lists are matched by position, so call this once per row, ahead of jsonAdd and
// jsonRowEnd.
void RecordFormatter::jsonRowStart(int record) {
    row_ = "[";
    rowIds_.push_back(record);
    if (!identifierWanted_) return;
    auto fieldId = [&]() -> int {
        if (!identifierField_ || !identifierField_->text) return 0;
        return std::atoi(identifierField_->text);
    };
    int id = 0;
    if (!registrationIds_.empty()) {
        size_t r = static_cast<size_t>(record);
        // The list is indexed by record number. A record past its end, or an id that is not a
        // number, gives 0; the mapped field is then tried, and if that is 0 too the row gets null.
        id = r < registrationIds_.size() ? std::atoi(registrationIds_[r].c_str()) : 0;
    }
    if (!id) id = fieldId();
    identifiers_ += identifiers_.empty() ? '[' : ',';
    if (id) appendJsonNumber(identifiers_, id);
    else identifiers_ += "null";
}

void RecordFormatter::jsonCellSeparator() {
    // The row text starts as "[", so a length above 1 means that a cell is already there and a
    // comma is due.
    if (row_.size() > 1) row_ += ',';
}

void RecordFormatter::jsonAdd(const Json::Value& value) {
    jsonCellSeparator();
    appendJsonValue(row_, value);
}

void RecordFormatter::jsonAdd(long long number) {
    jsonCellSeparator();
    appendJsonNumber(row_, number);
}

void RecordFormatter::jsonAdd(const std::string& text) {
    jsonCellSeparator();
    appendJsonString(row_, text);
}

void RecordFormatter::jsonRowEnd() {
    // A row without cells is still just "[" and is not stored, although its record number is.
    // jsonPageEnd compares the two counts.
    if (row_.size() <= 1) return;
    row_ += ']';
    rows_.push_back(std::move(row_));
    row_.clear();
}

// Turns the collected page into a segment. The small members go in as JSON values, the rows and id
// lists as text in segmentTexts. A title-only page leaves just its header, or no segment at all
// when the header is null or empty.
void RecordFormatter::jsonPageEnd(bool titleOnly) {
    Json::Value& segments = runner_.results.segments;
    if (titleOnly) {
        if (page_["header"].isArray() && !page_["header"].empty()) {
            Json::Value only(Json::objectValue);
            only["header"] = std::move(page_["header"]);
            segments.append(std::move(only));
        }
        return;
    }
    ListingRunFlags& flags = listingRunFlags();
    page_["columns"] = headings_;
    if (!types_.empty()) page_["column_data_type"] = types_;
    if (placeholderMap_ && !placeholders_.empty()) page_["column_notification_placeholders"] = placeholders_;
    if (placeholderMap_ && !splits_.empty()) page_["contains_split_time"] = splits_;
    if (flags.videoUpload && !flags.videoSettingsPath.empty()) {
        std::string failure;
        Json::Value video = readJson(flags.videoSettingsPath, &failure);
        if (!video.isObject()) {
            runner_.host().info("Video setup file " + flags.videoSettingsPath + " not found.");
            flags.videoSettingsPath.clear();
            return;
        }
        std::string wanted = video["column_header"].asString();
        int found = -1;
        for (Json::ArrayIndex k = 0; k < headings_.size(); ++k) {
            // Case does not matter and the first match wins. The number is zero-based: with
            // columns "Place", "Name", "Finish" and a wanted "finish", column_num is 2.
            if (equalsNoCase(headings_[k].asString(), wanted)) {
                found = static_cast<int>(k);
                break;
            }
        }
        if (found >= 0) {
            video["column_num"] = found;
            Json::Value videos(Json::arrayValue);
            videos.append(video);
            page_["finish_line_videos"] = videos;
        } else {
            std::string text = "Did not find a matching column to " + wanted + "\nYour columns are:\n";
            for (const Json::Value& h : headings_) text += h.asString() + "\n";
            runner_.host().warning(text + "\nYour video information will not be uploaded.");
        }
        // The settings serve one page; with the path cleared, later pages carry neither the video
        // nor the warning.
        flags.videoSettingsPath.clear();
    }
    // Row k and record number k must belong together, so a page whose counts differ is not added.
    if (rows_.size() != rowIds_.size()) return;
    // Moves the live offset past the rows of this page: 40 places done and 10 rows give 50.
    if (prt_.liveUpload) prt_.placesDone += static_cast<int>(rows_.size());
    if (currentOnlinePlatform() == kPlatformPellmark && !flags.awards.empty()) {
        for (const char* heading : {"Award Categories", "Award Labels", "Award Ranks"}) {
            // The columns member is a copy, so headings_ itself does not grow.
            page_["columns"].append(heading);
            page_["column_data_type"].append("string");
        }
        for (size_t k = 0; k < rows_.size(); ++k) {
            std::string categories, labels, ranks;
            // Awards are found by record number. A record without any still gets three empty
            // cells, which keeps its row as long as the column list.
            auto it = flags.awards.find(rowIds_[k]);
            if (it != flags.awards.end()) {
                for (const auto& [title, place] : it->second) {
                    auto segment = flags.awardSegments.find(title);
                    std::string number =
                        segment == flags.awardSegments.end() ? std::string() : std::to_string(segment->second);
                    if (!categories.empty()) {
                        categories += ',';
                        labels += ',';
                        ranks += ',';
                    }
                    categories.append("1^Winners");
                    // The three lists run in step, one entry per award. Titles "Masters" in
                    // segment 7 and "Open" in segment 2 give labels "7^Masters,2^Open" and
                    // categories "1^Winners,1^Winners". A title without a segment leaves the
                    // number empty, as in "^Open".
                    labels.append(number).append(1, '^').append(title);
                    ranks.append(place);
                }
            }
            std::string& row = rows_[k];
            // The stored row is already closed, so its ']' comes off before the cells are added
            // and goes back afterwards: ["12"] becomes ["12","1^Winners","7^Masters","1"].
            row.pop_back();
            for (const std::string* cell : {&categories, &labels, &ranks}) {
                row += ',';
                appendJsonString(row, *cell);
            }
            row += ']';
        }
        recordsPerPage_ = 50;
    }
    // The long members go into the document as the text they already are.
    std::map<std::string, std::string>& texts = runner_.results.segmentTexts[segments.size()];
    // The key is the index this page receives when it is appended at the end, so nothing may be
    // added to segments in between.
    texts.clear();
    std::string& rows = texts["rows"];
    if (rows_.empty()) {
        rows = "null";
    } else {
        // Two brackets plus one comma per row, an upper bound: rows of 10 and 12 bytes reserve 26
        // and fill 25.
        size_t size = 2;
        for (const std::string& row : rows_) size += row.size() + 1;
        rows.reserve(size);
        for (const std::string& row : rows_) {
            rows += rows.empty() ? '[' : ',';
            rows += row;
        }
        rows += ']';
    }
    std::string& ids = texts["row_unique_ids"];
    for (int id : rowIds_) {
        ids += ids.empty() ? '[' : ',';
        appendJsonNumber(ids, id);
    }
    // The list is still open here; without any record it becomes null, as the rows do.
    ids += ids.empty() ? "null" : "]";
    if (identifierWanted_)
        texts[currentOnlinePlatform() == kPlatformPellmark ? "row_participant_ids" : "row_registration_ids"] =
            identifiers_.empty() ? "null" : identifiers_ + "]";
    rows_.clear();
    rowIds_.clear();
    identifiers_.clear();
    segments.append(std::move(page_));
}

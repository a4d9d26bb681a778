#include "racedb/instant_print.h"

#include "core/debug_log.h"
#include "core/fixed_text.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/time_formats.h"
#include "platform/file_access.h"
#include "racedb/listing_output_files.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr size_t kLineLength = 131;
constexpr size_t kKeywordColumns = 19;
constexpr size_t kValueColumn = 20;
constexpr int kPaceFormat = 1;  // "MM:SS"

std::string trimmed(std::string text) {
    trimRight(text);
    const size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    return upper(text.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

// One address, as a mail header may carry it: no line break, no list.
bool isSingleAddress(const std::string& address) {
    return !address.empty() && address.find_first_of("\r\n,; \t") == std::string::npos;
}

// Lines of the template, CR LF or LF ended, each cut to its length.
std::vector<std::string> readTemplate(const std::string& path, bool& ok) {
    std::vector<std::string> lines;
    FILE* file = platform::openFile(path, "rb");
    ok = file != nullptr;
    if (!file) return lines;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kLineLength) line.resize(kLineLength);
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line.substr(0, kLineLength));
    std::fclose(file);
    return lines;
}

class Run {
public:
    Run(RecordEngine& db, int place, int record, bool forWorkstation)
        : db_(db), place_(place), record_(record), forWorkstation_(forWorkstation) {
        result_.fontName = Settings.defaultFont;
        event_ = eventList;
    }

    InstantPrintResult run(const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (upper(trimmed(line)) == "HEADER") {
                header_ = true;
                continue;
            }
            if (!line.empty() && line[0] == '.') {
                header_ = false;
                continue;
            }
            if (header_) {
                write(line + "\n");
                continue;
            }
            const std::string keyword = upper(trimmed(line.substr(0, std::min(line.size(), kKeywordColumns))));
            const std::string value = line.size() > kValueColumn ? trimmed(line.substr(kValueColumn)) : std::string();
            if (keyword == "EVENT") {
                eventStep(value, lines, i);
                continue;
            }
            if (!keywordLine(keyword, value)) return std::move(result_);
        }
        write("\n");
        finish();
        result_.ran = true;
        return std::move(result_);
    }

private:
    void write(const std::string& text) { (appending_ ? appended_ : result_.text) += text; }

    void pendingBlank() {
        if (!blankPending_) return;
        write(" ");
        blankPending_ = false;
    }

    // The field's value in the record, read into a buffer of this run.
    std::string fieldValue(const std::string& name, FieldDef** found = nullptr) {
        FieldDef* field = db_.findField(name);
        field = field ? field->next : nullptr;
        if (found) *found = field;
        if (!isDataField(field)) return {};
        std::vector<char> buffer(static_cast<size_t>(std::max(field->length, 0)) + 1, 0);
        if (db_.ReadFieldBuffer(record_, field, buffer.data())) return {};
        return buffer.data();
    }

    bool keywordLine(const std::string& keyword, const std::string& value) {
        if (keyword == "SPACE") {
            write(std::string(static_cast<size_t>(std::clamp(std::atoi(value.c_str()), 0, 1000)), ' '));
            blankPending_ = false;
            return true;
        }
        const bool hadBlank = blankPending_;
        pendingBlank();
        if (!hadBlank) {
            if (keyword == "FONT NAME") return result_.fontName = value, true;
            if (keyword == "ORIENTATION") return result_.landscape = upper(value) == "LANDSCAPE", true;
            if (keyword == "FONT SIZE") return result_.fontSize = std::atoi(value.c_str()), true;
        }
        if (keyword == "EMAIL TO" && hadBlank) return true;
        if (keyword == "FIELD" || keyword == "EMAIL TO") {
            if (keyword == "EMAIL TO") emailTo_ = true;
            field(value);
        } else if (keyword == "LINE FEED") {
            for (int n = std::max(1, std::atoi(value.c_str())); n > 0; --n) write("\r\n");
        } else if (keyword == "LABELS") {
            labels_ = true;
        } else if (keyword == "MESSAGE") {
            write(value);
            blankPending_ = true;
        } else if (keyword == "FORM FEED AT END") {
            write("\f");
        } else if (keyword == "DESTINATION") {
            result_.destination = value;
        } else if (keyword == "DESTINATION APPEND") {
            return appendTo(value);
        } else if (keyword == "PRINTER CONTROL") {
            printerControl(value);
        } else if (keyword == "PACE") {
            const double distance = std::atof(value.c_str());
            if (distance > 0) write(format_time(static_cast<int>(eventTime_ / distance), kPaceFormat));
            blankPending_ = true;
        } else if (keyword == "PLACE") {
            char text[16];
            std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(place_));
            write(text);
            blankPending_ = true;
        } else if (keyword == "TIME FORMAT") {
            int width = 0;
            parse_time_format(value, timeFormat_, width);
        } else if (keyword == "DIVISION PLACE") {
            divisionPlace(value);
        } else if (keyword == "EMAIL FROM") {
            result_.mail.from = value;
        } else if (keyword == "EMAIL SERVER") {
            result_.mail.server = value;
        } else if (keyword == "EMAIL SUBJECT") {
            result_.mail.subject = value;
        } else if (keyword == "EMAIL USERID") {
            result_.mail.userId = value;
        } else if (keyword == "EMAIL PASSWORD") {
            DebugLog(
                "runInstantPrint: EMAIL PASSWORD of a template ignored; the mail password comes from the settings");
        } else if (keyword == "EMAIL CC TO" || keyword == "EMAIL BCC TO") {
            std::vector<std::string>& list = keyword == "EMAIL CC TO" ? result_.mail.cc : result_.mail.bcc;
            if (isSingleAddress(value)) list.push_back(value);
            else warningBox("Not an e-mail address: %s", value.c_str());
        } else if (keyword == "EMAIL PORT") {
            result_.mail.port = std::atoi(value.c_str());
        }
        return true;
    }

    void field(const std::string& name) {
        FieldDef* found = nullptr;
        std::string text = fieldValue(name, &found);
        if (!isDataField(found)) return;  // the e-mail flag stays for the next field
        if (labels_ || emailTo_) text = trimmed(text);
        if (emailTo_) {
            emailTo_ = false;
            if (text.empty()) warningBox("No E-Mail address");
            else if (!isSingleAddress(text)) warningBox("Not an e-mail address: %s", text.c_str());
            else result_.mail.to.push_back(text);
        } else {
            write(text);
        }
        blankPending_ = true;
    }

    bool appendTo(const std::string& name) {
        // The file stays in the race folder.
        const fs::path folder = fs::weakly_canonical(fs::path(raceFolder));
        const fs::path target = fs::weakly_canonical(folder / name);
        const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
        if (name.empty() || end != folder.end() || target == folder ||
            (forWorkstation_ && !isListingOutputName(target.filename().string()))) {
            warningBox("Problem opening file");
            return false;
        }
        flushAppended();
        appendPath_ = target;
        std::ofstream probe(appendPath_, std::ios::binary | std::ios::app);
        if (!probe) {
            warningBox("Problem opening file");
            return false;
        }
        appending_ = true;
        return true;
    }

    void flushAppended() {
        if (!appending_) return;
        std::ofstream out(appendPath_, std::ios::binary | std::ios::app);
        out << appended_;
        appended_.clear();
    }

    void printerControl(const std::string& value) {
        if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) {
            write(value);
            return;
        }
        std::string bytes;
        for (size_t at = 0; at < value.size();) {
            bytes += static_cast<char>(std::atoi(value.c_str() + at));
            const size_t blank = value.find(' ', at);
            if (blank == std::string::npos) break;
            at = blank + 1;
        }
        write(bytes);
    }

    // The record's time in the event: 0 when it did not finish within the times.
    int timeIn(EventResults& event) {
        const int position = event.findFin(record_);
        if (position < 1 || position > event.getN_times()) return 0;
        return std::max(0, event.getTime(position));
    }

    void eventStep(const std::string& name, const std::vector<std::string>& lines, size_t& i) {
        pendingBlank();
        for (LocalEventResults* e = eventList; e; e = e->next())
            if (upper(e->name) == upper(name)) {
                event_ = e;
                eventTime_ = timeIn(*e);
            }
        blankPending_ = true;
        if (i + 1 >= lines.size() || lines[i + 1].empty()) {
            if (i + 1 < lines.size()) ++i;
            return;
        }
        const std::string& next = lines[i + 1];
        if (!startsWithNoCase(next, "MINUS")) {
            if (eventTime_ != 0) write(format_time(eventTime_, timeFormat_));
            return;  // the next line is read again as a line of its own
        }
        ++i;
        const std::string from = next.size() > kValueColumn ? trimmed(next.substr(kValueColumn)) : std::string();
        for (LocalEventResults* e = eventList; e; e = e->next()) {
            if (upper(e->name) != upper(from) || eventTime_ == 0) continue;
            const int start = timeIn(*e);
            if (start == 0) continue;
            eventTime_ -= start;
            if (eventTime_ != 0) write(format_time(eventTime_, timeFormat_));
        }
    }

    void divisionPlace(const std::string& name) {
        FieldDef* field = db_.findField(name);
        field = field ? field->next : nullptr;
        if (!isDataField(field) || !field->isSearchField() || !field->searchArea || !event_) return;
        SearchArea* area = field->searchArea;
        const std::string key(area->key(record_), static_cast<size_t>(area->searchLength));
        unsigned count = 0;
        for (int position = 1; position <= place_ && position <= event_->getN_bibs(); ++position) {
            const int r = event_->getFin(position);
            if (r >= 0 && r < area->capacity() && std::string(area->key(r), key.size()) == key) ++count;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%4u", count);
        write(text);
        blankPending_ = true;
    }

    void finish() { flushAppended(); }

    RecordEngine& db_;
    int place_;
    int record_;
    bool forWorkstation_;
    InstantPrintResult result_;
    EventResults* event_ = nullptr;
    int eventTime_ = 0;
    int timeFormat_ = 0;
    bool header_ = false;
    bool labels_ = false;
    bool emailTo_ = false;
    bool blankPending_ = false;
    bool appending_ = false;
    fs::path appendPath_;
    std::string appended_;
};

}  // namespace

bool InstantPrintResult::toClipboard() const { return upper(destination) == "CLIPBOARD"; }

bool isBareTemplateName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

InstantPrintResult runInstantPrint(RecordEngine& database, const std::string& templateName, int place, int record,
                                   bool forWorkstation) {
    if (!isBareTemplateName(templateName)) {
        DebugLog("runInstantPrint: template name refused: %s", templateName.c_str());
        return {};
    }
    bool ok = false;
    const std::vector<std::string> lines = readTemplate(raceFolder + templateName, ok);
    if (!ok) return {};
    return Run(database, place, record, forWorkstation).run(lines);
}

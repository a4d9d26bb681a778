#include "listing/header_interpreter.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_run_flags.h"
#include "listing/listing_text.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "listing/listing_keywords.h"
#include "core/numbers.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "racedb/record_engine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace {

// Keyword number -> rule, built once from the statement tables.
const std::array<StatementRule, listingKeywordCount>& ruleTable() {
    static const std::array<StatementRule, listingKeywordCount> table = [] {
        std::array<StatementRule, listingKeywordCount> rules{};
        for (auto family :
             {layoutStatements(), selectionStatements(), placeStatements(), onlineStatements(), ageStatements()}) {
            for (const StatementEntry& entry : family) {
                int index = findListingKeyword(entry.keyword);
                if (index < 0) throw std::logic_error(std::string("listing rule for no keyword: ") + entry.keyword);
                rules[static_cast<size_t>(index)] = entry.rule;
            }
        }
        return rules;
    }();
    return table;
}

// A font whose characters all have one width, by its name.
bool isFixedPitchFont(const std::string& name) {
    std::string n = upperCase(name);
    for (const char* word : {"COURIER", "MONO", "CONSOL", "FIXED", "TERMINAL", "LUCIDA CONSOLE", "LETTER GOTHIC"}) {
        if (n.find(word) != std::string::npos) return true;
    }
    return false;
}

// The first statement of the definition that its run's rights do not allow, or null: the
// statements that change records need the edit right of data entry, those that change
// results the edit right of results (INITIALIZE TIMES also the right to initialise results).
const char* refusedStatement(const ListingDef& def, const ListingRights& rights) {
    if (!rights.editRecords) {
        if (!def.importFile.empty()) return "IMPORT";
        if (def.eventToDatabase) return "EVENT TO DATABASE";
        if (def.selectedField) return "SELECTED";
        if (!def.iniFile.empty()) return "PROCESS INI FILE";
        if (def.updateAllEntries) return "UPDATE ALL ENTRIES";
        if (def.sumCount > 0) return "SUM";
        if (def.multiplyCount > 0) return "MULTIPLY";
        if (def.divideCount > 0) return "DIVIDE";
        if (def.totalColumn && def.totalDatabaseField) return "TOTAL";
    }
    if (!rights.editResults || (def.initializeTimes && !rights.initResults)) {
        if (def.initializeTimes) return "INITIALIZE TIMES";
    }
    if (!rights.editResults) {
        if (def.databaseToEvent) return "DATABASE TO EVENT";
        if (def.assignTime) return "ASSIGN TIMES";
        if (def.mergeEvents) return "MERGE EVENTS";
        for (const auto& f : def.fields) {
            if (f->event && f->addTime) return "ADD";
            if (f->event && f->subtractTime) return "SUB";
        }
    }
    return nullptr;
}

}  // namespace

void splitListingLine(const std::string& text, std::string& keyword, std::string& value) {
    if (text.size() > 20) {
        keyword = text.substr(0, 19);
        value = text.substr(20);
        trimRight(value);
    } else {
        keyword = text;
        value.clear();
    }
    trimRight(keyword);
    keyword = upperCase(keyword);
}

HeaderInterpreter::HeaderInterpreter(ListingRunner& r, ListingDef& d, const std::string& name, const LineList* lines)
    : runner(r), def(d), prt(*r.prtCtl()), db(r.database()), listingName(name), next_(lines) {
    current = def.fields.front().get();
}

FieldDef* HeaderInterpreter::findField(const std::string& name, int* number) {
    FieldDef* label = db.findField(name, number);
    return label ? label->next : nullptr;
}

void HeaderInterpreter::error(const std::string& message, const std::string& kw, const std::string& val) {
    runner.runStatus = runner.reportProblem(message, kw, val, listingName, line, false) ? 1 : 0;
}

void HeaderInterpreter::errorGoOn(const std::string& message, const std::string& val) {
    runner.reportProblem(message, keyword, val, listingName, line, false);
    runner.runStatus = 1;
}

void HeaderInterpreter::errorStop(const std::string& message) {
    runner.reportProblem(message, keyword, value, listingName, line, false);
    runner.runStatus = 0;
}

void HeaderInterpreter::clientWarning(const std::string& message) {
    runner.reportProblem(message, keyword, value, listingName, line, true);
    runner.runStatus = 0;
}

ListingField& HeaderInterpreter::addColumn() {
    def.fields.push_back(std::make_unique<ListingField>());
    current = def.fields.back().get();
    current->colour = colour;
    return *current;
}

std::string HeaderInterpreter::tildePath(const std::string& text) {
    if (!text.empty() && text[0] == '~') return raceFolder + text.substr(1);
    return text;
}

bool HeaderInterpreter::confinePath(std::string& path) {
    if (!runner.isRemote() || path.empty()) return true;
    if (!confineToRaceFolder(path, false)) {
        clientWarning("A client's listing cannot name a file outside the race folder");
        return false;
    }
    if (runner.host().mayRead(path)) return true;
    clientWarning("Your role may not read " + path.substr(path.find_last_of('/') + 1));
    return false;
}

bool HeaderInterpreter::confineOutput(std::string& path) {
    if (path.empty()) return true;
    bool others = false;
    if (!runner.isRemote() || confineListingOutput(path, others)) {
        runner.noteOutput(path);
        return true;
    }
    clientWarning(others ? "A client's listing cannot replace a file that listing runs did not write"
                         : "A client's listing can write only a listing output file in the race folder");
    return false;
}

bool HeaderInterpreter::confineName(const std::string& name) {
    if (!runner.isRemote() || (name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                               name.find("..") == std::string::npos))
        return true;
    clientWarning("A client's listing cannot name a file outside the race folder");
    return false;
}

const LineList* HeaderInterpreter::takeNextLine() {
    const LineList* taken = next_;
    if (next_) next_ = next_->next.get();
    return taken;
}

void HeaderInterpreter::readBlock(bool header) {
    std::vector<std::string>& target = header ? def.headerLines : def.footerLines;
    while (const LineList* l = next_) {
        next_ = l->next.get();
        std::string text = l->text;
        if (beginsNoCase(text, ".end")) break;
        if (header) {
            trimRight(text);
            if (text.size() >= 2 && text[0] == '#' && text[1] == '#') {
                int id = numberMarkerValue(text);
                if (id <= 0) throw std::runtime_error("Invalid Pellmark sub-event id");
                runner.lastPellmarkSubEventId = id;
                runner.pellmarkSubEventIds.push_back(id);
                continue;
            }
        }
        if (beginsNoCase(text, ".ce")) {
            int blanks = (def.lineLength - static_cast<int>(text.size())) / 2;
            if (blanks < 0) blanks = 0;
            text = std::string(static_cast<size_t>(blanks), ' ') + (text.size() > 4 ? text.substr(4) : std::string());
        }
        target.push_back(text);
        ++def.blockLineCount;
    }
}

void HeaderInterpreter::dispatch(int index) {
    std::string_view name = listingKeywords[index].name;
    if (name == "HEADER" || name == "FOOTER") {
        readBlock(name == "HEADER");
        return;
    }
    StatementRule rule = ruleTable()[static_cast<size_t>(index)];
    if (!rule) {
        error("Invalid command");
        return;
    }
    rule(*this);
}

void HeaderInterpreter::readStatements() {
    CommentBlocks comments;
    while (next_ && going()) {
        line = takeNextLine();
        const std::string& text = line->text;
        if (text.empty() || comments.skip(text)) continue;
        splitListingLine(text, keyword, value);
        if (keyword.empty() || keyword[0] == '*' || keyword[0] == ' ' || text[0] == ' ') continue;
        int index = findListingKeyword(keyword);
        if (index < 0) {
            error("Invalid command");
            continue;
        }
        dispatch(index);
    }
}

void HeaderInterpreter::finish() {
    if (!prt.fontName.empty() && def.announceFlags == 0) {
        if (!isFixedPitchFont(prt.fontName)) {
            def.proportionalFont = true;
        } else if (def.linesPerInchSet && !def.fontSizeSet) {
            prt.fontSize = prt.linesPerInch == 0 ? 12 : static_cast<int>(72 / prt.linesPerInch);
        }
        if (def.fontSizeSet && !def.linesPerInchSet && prt.fontSize != 0) prt.linesPerInch = 72.0 / prt.fontSize;
    }
    prt.tabStops.clear();
    int sum = 0;
    for (const auto& field : def.fields) {
        sum += field->columnWidth;
        if (!field->trailingText.empty() && field->trailingText[0] == '\t') prt.tabStops.push_back(sum);
    }
}

int ListingRunner::interpretHeader(const LineList* lines, const std::string& listingName) {
    PrtCtl& prt = *prtCtl_;
    prt.listingName = listingName.substr(0, 511);
    if (!Settings.defaultFont.empty()) prt.fontName = Settings.defaultFont.substr(0, 31);
    if (listingRunFlags().customResults) {
        switch (currentOnlinePlatform()) {
        case kPlatformCtLive: prt.externalReportTo = 1; break;
        case kPlatformPellmark: prt.externalReportTo = 13; break;
        case kPlatformRunSignUp: prt.externalReportTo = 5; break;
        case kPlatformResults: prt.externalReportTo = 7; break;
        case kPlatformTfrrs: prt.externalReportTo = 12; break;
        case kPlatformMyLaps: prt.externalReportTo = 3; break;
        default:
            host_->info(
                "Only ChronoTrack Live, RunSignUp\nTFRRS, MyLaps, and Pellmark\nsupport upload of external reports");
            runStatus = 0;
            return 0;
        }
    }
    prt.xml = false;
    prt.csv = false;
    if ((listingRunFlags().customResults || prt.liveUpload) && !prt.pdf && !prt.text) prt.json = true;
    runStatus = 1;

    ListingDef def;
    def.destination = tmpFileName_;
    HeaderInterpreter interpreter(*this, def, listingName, lines);
    interpreter.readStatements();
    interpreter.finish();

    if (runStatus != 0) {
        if (const char* refused = refusedStatement(def, host_->rights())) {
            reportProblem("Your role may not change the race's data", refused, "", listingName, nullptr, true);
            runStatus = 0;
        }
    }
    if (runStatus != 0) {
        DebugLog("runListing:%s", listingName.c_str());
        runStatus = runListing(def, listingName);
        DebugLog("runListing done");
    } else {
        DebugLog("In interpretHeader() but caller has aborted");
    }
    // LOGOUT runsignup, whether the listing ran or not; a workstation's listing leaves the
    // server's session alone.
    if (def.logoutRunSignUp && prt.resultsTo == 0 && !isRemote()) listingOutputs().logoutOnlineSession();
    if (batchJson) prt.json = true;
    DebugLog("Done interpretHeader.");
    return runStatus;
}

#include "listing/listing_run.h"
#include "listing/run_listing_file.h"
#include "listing/team_steps.h"
#include "racedb/field_def.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "platform/shell_open.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"

#include <cctype>

namespace {

constexpr const char* kMethod = "ListingRun::run";

// A command line split into words; double quotes group words with blanks.
std::vector<std::string> commandWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace

EventSnapshot snapshotEvent(EventResults& event) {
    EventSnapshot s;
    std::lock_guard lock(event.mutex);
    const std::vector<int>& fin = ResultsAccess::finorder(event);
    const std::vector<int>& tim = ResultsAccess::timing(event);
    if (!fin.empty()) {
        int n = std::min<int>(fin[0], static_cast<int>(fin.size()) - 1);
        s.fin.assign(fin.begin(), fin.begin() + n + 1);
        s.fin[0] = n;
    }
    if (!tim.empty()) {
        int n = std::min<int>(tim[0], static_cast<int>(tim.size()) - 1);
        s.tim.assign(tim.begin(), tim.begin() + n + 1);
        s.tim[0] = n;
    }
    return s;
}

int ListingRunner::runListing(ListingDef& def, const std::string& listingName) {
    ListingRun run(*this, def, listingName);
    return run.run();
}

ListingRun::ListingRun(ListingRunner& r, ListingDef& d, const std::string& name)
    : runner(r), def(d), prt(*r.prtCtl()), db(r.database()), listingName(name) {
    DatabaseState& state = dbState();
    auto lock = state.readLock();
    N = state.n_records.load();
    live_.assign(state.inUse.begin(), state.inUse.begin() + std::min<size_t>(state.inUse.size(), static_cast<size_t>(N)));
    live_.resize(static_cast<size_t>(N), 0);
}

ListingRun::~ListingRun() {
    if (output) std::fclose(output);
}

bool ListingRun::isLive(int record) const { return record >= 0 && record < N && live_[static_cast<size_t>(record)]; }

void ListingRun::progress(const std::string& text) {
    if (!runner.isRemote()) runner.host().progress(text);
}

EventSnapshot& ListingRun::snapshot(EventResults* event) {
    for (auto& [e, s] : snapshots_) {
        if (e == event) return s;
    }
    snapshots_.emplace_back(event, snapshotEvent(*event));
    return snapshots_.back().second;
}

int ListingRun::run() {
    logWrite(3, kMethod, __LINE__, "Processing listing file '" + listingName + "'");
    if (def.mergeEvents) {
        int merged = list_merge();
        DebugLog("list_merge return: %d", merged);
        return 2 * merged;
    }
    int early = setUpDestination();
    if (early >= 0) return early;

    auto end = [&] {
        if (output) {
            std::fclose(output);
            output = nullptr;
        }
        logWrite(3, kMethod, __LINE__, "Done processing listing file '" + listingName + "' result " + std::to_string(result));
        return result;
    };

    if (def.duplicateFinishers) {
        duplicateFinishersReport();
        return end();
    }
    if (def.autoRun) return end();
    if (!def.assignTime && !def.initializeTimes && !def.liveResultsBoard) {
        if (!gatherColumnTimes()) return end();
    }
    buildCandidates();
    if (!gradeAges()) return end();
    if (def.overallPlace || (!def.divisions.empty() && def.divisionBeforeSelect)) computeOverallPlaces();
    selectRecords();
    sortRecords();
    if (!def.uniqueFields.empty()) keepUniqueRecords();
    if (def.browse) {
        if (runner.isRemote()) {
            runner.host().browseRecords(records);
            result = 2;
        } else {
            if (records.empty()) runner.host().info("No records to browse.");
            else runner.host().browseRecords(records);
            progress("Go to browser");
        }
        return end();
    }
    computeTeamPlaces(*this);
    if (!def.divisions.empty() && !def.divisionBeforeSelect) computeDivisions(records);
    placeOrder();
    updateIncludeMask();
    winningValues();
    if (handOffFtp()) return end();
    if (writeTeamReport(*this)) return end();
    result = outputStep();
    return end();
}

bool ListingRun::drawsResultsPages() const {
    // Only output meant for the printer or the preview, of a local run: a file, a PDF, a
    // port, a connection, mail or the editor keep their text.
    return def.proportionalFont && listingOutputHooks().resultsPages && !prt.batch && !runner.isRemote() &&
           def.destination == runner.tmpFileName() && !prt.toEditor && !prt.html && !prt.pdf && !prt.csv && !prt.xml &&
           !prt.json && prt.comPort == 0 && !prt.tcpDestination && prt.outputTo.empty() && prt.emailTo.empty() &&
           prt.emailCc.empty() && prt.emailBcc.empty() && (prt.print || prt.preview);
}

int ListingRun::outputStep() {
    if (!def.systemCommand.empty()) {
        // The command runs without a shell: its words are the program and its arguments.
        std::vector<std::string> argv = commandWords(def.systemCommand);
        int status = argv.empty() ? -1 : platform::runAndWait(argv);
        if (status != 0) runner.host().info("Problem executing \"" + def.systemCommand + "\"");
        return result;
    }
    if (output && drawsResultsPages()) {
        listingOutputHooks().resultsPages({def, records, previousGroup, noPlaces,
                                           overallPlaces.empty() ? nullptr : &overallPlaces, prt, db, prt.preview});
        return result;
    }
    if (output) runner.print_records(def, records, output, previousGroup, noPlaces, overallPlaces.empty() ? nullptr : &overallPlaces);
    if (prt.uploadTo != 0) return 0;
    return result;
}

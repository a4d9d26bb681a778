/*
 * Drives one listing run from an interpreted definition to its result code. The constructor reads
 * which records are live, and run() then takes the phases in a fixed order: destination, times,
 * candidates, grades, selection, sorting, places, and last the one action the definition asks for.
 * Phases pass data through shared members, mainly records, output and result, so a phase relies on
 * those before it having run. Most ways out go through a closing lambda that shuts the output file
 * and returns result.
 */
#include "listing/listing_run.h"
#include "core/function_name.h"
#include "listing/run_listing_file.h"
#include "listing/listing_online_hooks.h"
#include "listing/team_steps.h"
#include "racedb/field_def.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "platform/shell_open.h"
#include "racedb/event_results.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"

#include <cctype>

// Copies both lists inside the readResults callback, so later code works on the copy. The count at
// [0] is capped by what the vector holds: with fin[0] = 5 but only 4 elements, n = min(5, 3) = 3,
// elements 0 to 3 are copied and s.fin[0] becomes 3. An empty vector leaves the default {0}, a
// count of zero.
EventSnapshot snapshotEvent(EventResults& event) {
    EventSnapshot s;
    event.readResults([&s](const std::vector<int>& fin, const std::vector<int>& tim) {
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
    });
    return s;
}

int ListingRunner::runListing(ListingDef& def, const std::string& listingName) {
    ListingRun run(*this, def, listingName);
    return run.run();
}

// prt is a reference to the runner's print control, so that control must exist here and must not
// be replaced through setPrtCtl while the run lives.
ListingRun::ListingRun(ListingRunner& r, ListingDef& d, const std::string& name)
    : runner(r), def(d), prt(*r.prtCtl()), db(r.database()), listingName(name) {
    // When the flags can't be read, live_ is emptied and N becomes 0, so isLive answers false for
    // every record.
    if (recordStore().liveFlags(live_) != RecordStatus::Ok) live_.clear();
    N = static_cast<int>(live_.size());
}

// Covers the returns that bypass the end lambda in run(). That lambda sets output to null after
// closing, so the file is not closed twice.
ListingRun::~ListingRun() {
    if (output) std::fclose(output);
}

// The range test comes first, so a negative or too large record number never reaches live_.
bool ListingRun::isLive(int record) const { return record >= 0 && record < N && live_[static_cast<size_t>(record)]; }

void ListingRun::progress(const std::string& text) {
    if (!runner.isRemote()) runner.host().progress(text);
}

// Keyed by the event's address and taken once per run, so changes made to the event afterwards are
// not seen here. The reference returned holds only until a snapshot of another event is added,
// because growing the vector can move its elements.
EventSnapshot& ListingRun::snapshot(EventResults* event) {
    for (auto& [e, s] : snapshots_) {
        if (e == event) return s;
    }
    snapshots_.emplace_back(event, snapshotEvent(*event));
    return snapshots_.back().second;
}

int ListingRun::run() {
    logWrite(3, QV_HERE, __LINE__, "Processing listing file '" + listingName + "'");
    // A merge replaces the whole run: no destination is set up and nothing is listed. Doubling
    // maps a merge result of 1 to 2 (delivered) and leaves 0 as 0 (stop).
    if (def.mergeEvents) {
        int merged = list_merge();
        DebugLog("list_merge return: %d", merged);
        return 2 * merged;
    }
    // Only a negative value goes on; 0 or more is already the run's result and is returned as it
    // is.
    int early = setUpDestination();
    if (early >= 0) return early;

    // Captures by reference, so it returns whatever result holds when it is called, not its value
    // here. Closing the file also flushes its buffered text before the caller gets the result.
    auto end = [&] {
        if (output) {
            std::fclose(output);
            output = nullptr;
        }
        logWrite(3, QV_HERE, __LINE__,
                 "Done processing listing file '" + listingName + "' result " + std::to_string(result));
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
    // Must come before selectRecords, which narrows the list. Divisions count here only with
    // divisionBeforeSelect; otherwise computeDivisions handles them after sorting, on the selected
    // records.
    if (def.overallPlace || (!def.divisions.empty() && def.divisionBeforeSelect)) computeOverallPlaces();
    selectRecords();
    sortRecords();
    if (!def.uniqueFields.empty()) keepUniqueRecords();
    // These two targets take the sorted, unique records and end the run, so no team, division or
    // winning values are worked out for them.
    if (prt.resultsTo == 11 || prt.resultsTo == 14) {
        ListingOutputs& outputs = listingOutputs();
        if (prt.resultsTo == 11) outputs.xactTimes(def, records);
        else outputs.activeWorksResults(def, records);
        return end();
    }
    // A remote host is handed the list even when it is empty, and the result becomes 2. A local
    // run reports an empty list instead and keeps its result.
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

    // End of output: the UPLOAD TO step, then the end of the run.
    auto endOfOutput = [&] {
        // The upload runs before end() closes the output.
        uploadStep();
        return end();
    };
    // With continueOption the marked records also go through the steps below; without it, marking
    // is the whole run.
    if (def.selectedField) {
        markSelected();
        if (!def.continueOption) return end();
    }
    if (def.exportMode != 0 && !exportRecords()) return end();
    if (!def.importFile.empty()) {
        importRecords();
        return end();
    }
    // A null output skips the writing but still reaches the upload step. The clone and tally
    // branches follow the same pattern, except that a nonzero return from the clone writer ends
    // the run without an upload.
    if (def.labels) {
        if (output) writeLabels();
        return endOfOutput();
    }
    if (def.cloneForm) {
        if (output && write_records_as_form(def.cloneForm, db, records, output) != 0) return end();
        return endOfOutput();
    }
    if (def.removeDuplicates) {
        removeDuplicates();
        return end();
    }
    if (def.tally) {
        if (output) writeTally();
        return endOfOutput();
    }
    if (def.numberField) {
        if (!assignNumbers()) return end();
        return endOfOutput();
    }
    if (def.ageField) {
        recomputeAges();
        return endOfOutput();
    }
    if (def.eventToDatabase) {
        eventToDatabase();
        return end();
    }
    // Each of these calls returns true when it applied, so the first that does ends the run and
    // the order decides which wins. outputStep is reached only when none applied.
    if (writeTeamReport(*this)) return endOfOutput();
    if (computedFields()) return endOfOutput();
    if (numberActions()) return endOfOutput();
    if (handOffDisplays()) return end();
    if (handOffFtp()) return def.ftpClose ? endOfOutput() : end();
    if (lapsToRounds()) return end();
    result = outputStep();
    if (prt.resultsTo == 4 || prt.resultsTo == 6 || prt.resultsTo == 7 || prt.resultsTo == 8) {
        // Closed before the hand-over so that no text is left in the buffer; the null pointer
        // keeps end() from closing it again.
        if (output) {
            std::fclose(output);
            output = nullptr;
        }
        // "RunSignUp Custom" lets the service find or make the set by its name; the others
        // need the event and the set named.
        if (prt.resultsTo != 8 && def.runSignUpEvent.empty()) runner.host().info("You must specify an Event");
        else if (prt.resultsTo != 8 && def.resultsCategory.empty()) runner.host().info("You must specify a Category");
        else listingOutputs().resultSetUpload(prt.resultsTo, def.resultsCategory, def.runSignUpEvent);
    }
    return end();
}

// A destination still equal to the temporary name means that no other one was set. For example, a
// local preview with a proportional font can pass, but the same run with a PDF or a mail recipient
// set cannot.
bool ListingRun::drawsResultsPages() const {
    // Only output meant for the printer or the preview, of a local run: a file, a PDF, a
    // port, a connection, mail or the editor keep their text.
    return def.proportionalFont && listingOutputs().drawsResultsPages() && !prt.batch && !runner.isRemote() &&
           def.destination == runner.tmpFileName() && !prt.toEditor && !prt.html && !prt.pdf && !prt.csv && !prt.xml &&
           !prt.json && prt.comPort == 0 && !prt.tcpDestination && prt.outputTo.empty() && prt.emailTo.empty() &&
           prt.emailCc.empty() && prt.emailBcc.empty() && (prt.print || prt.preview);
}

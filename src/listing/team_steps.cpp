/*
 * Links a listing run to team scoring along two paths. In the first, each team block gets the
 * listed records and the number of finishers, and the results it fills, which run parallel to
 * run.records, go into database fields and an optional export file. In the second, a copy of the
 * records goes to the scoring method for the listing's score type, which produces the team report
 * on the run's output. The parallel indexing holds only while run.records keeps its order and
 * length between filling a block and using its results.
 */
#include "listing/team_steps.h"

#include "listing/field_writes.h"
#include "listing/listing_run.h"
#include "listing/team_scoring.h"
#include "racedb/delimited_export.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

#include <cstdio>
#include <string>

namespace {

// Writes a value of each listed runner into a database field: the number, or blanks for 0.
// The field's entry text is the database's edit buffer, so it is kept as it was.
void writeField(RecordEngine& db, FieldDef* field, const std::vector<int>& records, const std::vector<int>& values) {
    // A field without entry text or a positive length is passed over, so callers may hand in a
    // field the listing does not name.
    if (!field || !field->entryText || field->length <= 0) return;
    const size_t length = static_cast<size_t>(field->length);
    std::string kept(field->entryText, length);
    for (size_t i = 0; i < records.size() && i < values.size(); ++i) {
        std::string text;
        if (values[i]) {
            text = std::to_string(values[i]);
            // Padding goes in front: 12 in a right-justified field of length 4 becomes two blanks
            // and "12".
            if (field->rightJustified() && text.size() < length) text.insert(0, length - text.size(), ' ');
        }
        setFieldValue(field, text.c_str(), field->length, records[i], true, &db);
        (void)writeEntryText(*field, records[i]);
    }
    std::copy(kept.begin(), kept.end(), field->entryText);
}

void writeAdvanceExport(ListingRun& run, const TeamScoreSpec& block) {
    if (block.advanceExportFile.empty() || block.teamMarks.empty()) return;
    FILE* file = run.runner.outputFiles().open(block.advanceExportFile, block.advanceExportAppend ? "a" : "w");
    if (!file) return;
    std::vector<int> advancing;
    // Marks belong to list positions, not record numbers; a blank mark means the runner does not
    // advance.
    for (size_t i = 0; i < run.records.size() && i < block.teamMarks.size(); ++i) {
        if (block.teamMarks[i] != ' ') advancing.push_back(run.records[i]);
    }
    std::vector<ExportColumn> columns{ExportColumn{}};
    for (const ExportColumn& column : databaseColumns(run.db.form)) columns.push_back(column);
    writeDelimitedList(run.db, columns, file, run.def.delimiter, !block.advanceExportAppend, advancing);
    std::fclose(file);
}

}  // namespace

void scoreTeams(TeamRun& run) {
    switch (run.def.teamScoreType) {
    case kTeamPlacePoints:
        if (run.def.allowTies) team_score_place_ties(run);
        else team_score_place(run);
        break;
    case kTeamPlaceSum:
    case kTeamTime:
    case kTeamAverage: team_score_time(run); break;
    case kTeamField: team_score_field(run); break;
    case kTeamRelay: team_score_relay(run); break;
    default: break;
    }
}

void computeTeamPlaces(ListingRun& run) {
    ListingDef& def = run.def;
    if (def.teamSpecs.empty()) return;
    const ListingField* timed = nullptr;
    // There is no break, so the last field that holds values decides who counts as a finisher.
    for (auto& f : def.fields) {
        if (!f->values.empty()) timed = f.get();
    }
    int finishers = 0;
    for (int r : run.records) {
        // A record number beyond the values reads as 0 and so is no finisher, as is kNoValue.
        int v = timed && static_cast<size_t>(r) < timed->values.size() ? timed->values[static_cast<size_t>(r)] : 0;
        if (v >= 1 && v != kNoValue) ++finishers;
    }
    for (auto& spec : def.teamSpecs) {
        run.progress("Doing team computations");
        team_places(run.records, finishers, *spec, def.teamTieBreaker, def.dqField);
        for (auto& f : def.fields) {
            writeField(run.db, f->teamPlaceDatabaseField, run.records, spec->teamPlaces);
            writeField(run.db, f->teamTotalDatabaseField, run.records, spec->teamScores);
            if (def.teamPosition) writeField(run.db, f->teamPositionDatabaseField, run.records, spec->teamPositions);
        }
        writeAdvanceExport(run, *spec);
    }
}

bool writeTeamReport(ListingRun& run) {
    ListingDef& def = run.def;
    if (!def.teamFieldArea || def.teamScoreType == kTeamLapsToRounds || def.eventToDatabase || !run.output)
        return false;
    // Scoring may drop runners from its list, as team_score_time does, so it works on a copy and
    // run.records stays whole.
    std::vector<int> records = run.records;
    TeamRun team{records, def, run.output, run.prt, run.db, run.runner.host(), run.runner.results,
                 run.runner.outputFiles()};
    scoreTeams(team);
    if (def.formFeedAtEnd) std::fputs("\f", run.output);
    std::fputs("\n", run.output);
    return true;
}

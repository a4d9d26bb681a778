#pragma once
// One listing run over an interpreted definition: it gathers the columns' times, builds the
// candidates, grades ages, places, selects, sorts and keeps unique records, works out places
// and divisions, and writes the output. Its phases live in files of their own:
// listing_run.cpp (the run and its output steps), column_times.cpp (column times, candidates),
// age_grading.cpp (age grades), listing_selection.cpp (overall places, selection, sort,
// unique records), division_places.cpp (divisions and places), merge_events.cpp (merging
// events, duplicate finishers), output_destination.cpp (the output's destination),
// record_updates.cpp (SELECTED, ASSIGN NUMBERS, AGE), listing_export.cpp (EXPORT and the RTRT
// upload), listing_import.cpp (IMPORT), closing_modes.cpp (labels, REMOVE DUPLICATES, TALLY),
// event_to_database.cpp (EVENT TO DATABASE), computed_fields.cpp (event times, sums,
// products, quotients, TOTAL), number_lists.cpp (SIMULATE, MISSING NUMBERS, NUMBERS USED,
// LOOK UP), display_hand_offs.cpp (ANNOUNCE, LIVE RESULTS), ftp_hand_off.cpp (FTP),
// laps_to_rounds.cpp (LAPS TO ROUNDS), output_step.cpp (the closing actions, the normal
// output and the UPLOAD TO step), pellmark_awards.cpp (the Pellmark awards upload).

#include "listing/listing_runner.h"
#include "listing/listing_def.h"
#include "racedb/delimited_export.h"

#include <cstdio>
#include <string>
#include <vector>

class EventResults;
class RecordEngine;

// A copy of an event's finish order and times, each 1-based with the count at [0].
struct EventSnapshot {
    std::vector<int> fin{0};
    std::vector<int> tim{0};
    int finCount() const { return fin[0]; }
    int timeCount() const { return tim[0]; }
    // The time at a place, 0 when the place has none.
    int time(int place) const { return place >= 1 && place <= tim[0] ? tim[static_cast<size_t>(place)] : 0; }
};
EventSnapshot snapshotEvent(EventResults& event);

class ListingRun {
public:
    ListingRun(ListingRunner& runner, ListingDef& def, const std::string& listingName);
    ~ListingRun();
    ListingRun(const ListingRun&) = delete;
    ListingRun& operator=(const ListingRun&) = delete;

    // The run's result: 0 stop, 1 normal end, 2 delivered.
    int run();

    // ---- Phases (one file each) ----
    // Destination set-up: -1 to go on, else the run's result.
    int setUpDestination();
    void duplicateFinishersReport();
    // Column times; false ends the run.
    bool gatherColumnTimes();
    void buildCandidates();
    // Age grading; false ends the run.
    bool gradeAges();
    void computeOverallPlaces();
    void selectRecords();
    void sortRecords();
    void keepUniqueRecords();
    void computeDivisions(const std::vector<int>& list);
    void placeOrder();
    void updateIncludeMask();
    void winningValues();
    // FTP CLOSE and FTP (ftp_hand_off.cpp): true when the run ends here.
    bool handOffFtp();

    // ---- Phases after the places (one file each) ----
    void markSelected();
    // False when a cancelled number prompt ends the run.
    bool assignNumbers();
    void recomputeAges();
    // False when the run ends here (nothing to export, the RTRT upload).
    bool exportRecords();
    void exportRows(const std::vector<ExportColumn>& columns, FILE* file, const std::vector<int>& list, char delimiter,
                    bool header, bool isoDates, int kind, int firstRow);
    void uploadRtrt(const std::vector<ExportColumn>& columns);
    void importRecords();
    std::string labelText(int record);
    void writeLabels();
    void writeTally();
    // Reduces the records to the groups of duplicates; false when no field is compared.
    bool findDuplicateRecords();
    void removeDuplicates();
    // False when the run ends before anything is written.
    bool eventToDatabase();
    // Event times, sums, products, quotients: true when one applied.
    bool computedFields();
    void eventTimes();
    void sumFields();
    void productFields();
    void quotientFields();
    // TOTAL into a DATABASE FIELD: true when a column carries a TOTAL source.
    bool totalToDatabase();
    // SIMULATE, MISSING NUMBERS, NUMBERS USED, LOOK UP: true when one applied.
    bool numberActions();
    std::vector<long> recordNumbers(const FieldDef* field);
    void lookUpRecords();
    // ANNOUNCE and LIVE RESULTS: true when the run handed over and ends.
    bool handOffDisplays();
    // LAPS TO ROUNDS, TEAM LAPS TO ROUNDS: true when one applied.
    bool lapsToRounds();
    int outputStep();
    // Whether the records go to results pages drawn on the printer or preview instead of text.
    bool drawsResultsPages() const;
    void normalOutput();
    // UPLOAD TO: the selected records to a registration service.
    void uploadStep();
    void syncRegistrationIds();
    void pellmarkAwardsUpload();

    // Merging events and duplicate finishers.
    int list_merge();
    int checkEventDuplicate(int place, int record, EventResults* event, EventResults* destination);
    int checkCombineDuplicate(int place, int record, EventResults* event);
    int reportDuplicateFinisher(int record, int place, const std::string& eventName, int earlierPlace,
                                const std::string& earlierName);

    // Whether a record exists and may be listed.
    bool isLive(int record) const;
    void progress(const std::string& text);
    EventSnapshot& snapshot(EventResults* event);

    ListingRunner& runner;
    ListingDef& def;
    PrtCtl& prt;
    RecordEngine& db;
    std::string listingName;
    int N = 0;

    int result = 1;
    FILE* output = nullptr;
    std::vector<int> candidates;
    std::vector<int> records;
    std::vector<int> overallPlaces;
    bool combineMode = false;
    bool noPlaces = false;
    std::string previousGroup;

private:
    std::vector<uint8_t> live_;
    std::vector<std::pair<EventResults*, EventSnapshot>> snapshots_;
};

// The Pellmark awards upload of a run (pellmark_awards.cpp).
void runPellmarkAwards(ListingRun& run);

// Division places of the listed records by the division field's keys: per record its place
// within its division in listing order (0 for a blank key or an unlisted record). With the
// out arrays requested, also each record's division size and division leader.
std::vector<int> divisionPlaces(const std::vector<int>& records, const SearchArea* area, bool wantTotals,
                                std::vector<int>* totals, bool wantLeaders, std::vector<int>* leaders, int recordCount);
// Per record the occurrence number of its combination of keys among the listed records (1 for
// the first); 0 for records blank in every field and unlisted records.
std::vector<int> uniqueCounts(const std::vector<int>& records, const std::vector<SearchArea*>& fields, int recordCount);

// Writes n characters c.
void put_char_n(char c, int n, FILE* file);
void put_blanks(int n, FILE* file);
void write_blanks(int n, FILE* file);
void write_printer_control(const ListingDef& def, FILE* file);
int write_header_lines(const ListingDef& def, FILE* file);
unsigned ceil_hundredths(unsigned value);
// Writes the records in the layout of another form (CLONE): each clone field takes the value
// of the database field whose label has the same text, one line per record. Returns 0.
int write_records_as_form(FieldDef* cloneForm, RecordEngine& database, const std::vector<int>& records, FILE* file);

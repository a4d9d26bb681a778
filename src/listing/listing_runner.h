#pragma once
// ListingRunner: the runner of listing files. Its operations are the header interpreter (interpretHeader),
// the listing run (runListing), the record output formatter (print_records) and the file and
// batch reader (listRecordLines, DoThisFile). Everything a run changes while it runs (print
// position, heading words, page counts, the include mask, the batch destination) lives in
// the runner, so two runs at once share nothing but the race.
//
// Its files: listing_runner.cpp (construction, questions, problems, event look-up),
// header_interpreter.cpp (interpretHeader), listing_run.cpp (runListing), record_output.cpp
// (print_records), listing_files.cpp (loadListing, listRecordLines, DoThisFile),
// output_destination.cpp (sending the output to a TCP destination).

#include "core/line_list.h"
#include "listing/listing_host.h"
#include "listing/listing_results.h"
#include "listing/prt_ctl.h"
#include "listing/run_output_files.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RecordEngine;
class EventResults;
struct ListingDef;

inline constexpr int kIncludeMaskSize = 65535;
// Batch files that name batch files stop at this depth.
inline constexpr int kMaxBatchDepth = 16;

// Request modes of a run.
enum ListingMode { kModePrint = 0, kModeEditor = 1, kModePreview = 2, kModeBrowser = 3 };

// The seven heading words of the output, in the user's display language.
struct HeadingWords {
    const char* pace;
    const char* place;
    const char* rank;
    const char* rate;
    const char* laps;
    const char* numberOfRecords;
    const char* numberListed;
};
const HeadingWords& headingWordsFor(int language);

class ListingRunner {
public:
    // host null: a local run. database: the record engine the run reads.
    ListingRunner(ListingHost* host, RecordEngine* database);
    virtual ~ListingRunner();
    ListingRunner(const ListingRunner&) = delete;
    ListingRunner& operator=(const ListingRunner&) = delete;

    // Runs a listing file of the race folder (a name that may carry arguments after a blank)
    // for a request of the mode. 0 nothing to hand back, 1 output in getOutputFile(), 2 the
    // output was delivered.
    int DoThisFile(const std::string& fileName, int mode);
    // Runs the loaded lines of one file: a single listing, or a batch when the reference
    // begins with '@'. 0 stops.
    int listRecordLines(LineListPtr lines, const std::string& reference);
    // The header interpreter: reads the lines into a definition and runs it. The run status.
    int interpretHeader(const LineList* lines, const std::string& listingName);
    // The listing run over an interpreted definition: 0 stop, 1 normal end, 2 delivered.
    int runListing(ListingDef& def, const std::string& listingName);
    // Writes the listed records in text or CSV form.
    void print_records(ListingDef& def, const std::vector<int>& records, FILE* output, std::string& previousGroup,
                       bool noPlaces, const std::vector<int>* overallPlaces);

    // The TFRRS results document of a listing: a race document appended to the races part.
    void build_results_json(ListingDef& def, const std::vector<int>& records, bool noPlaces);

    // The print control's destination when set, else the temporary output name.
    std::string getOutputFile() const;

    // ---- Prompts and reports ----
    // The value's leading integer, else asked for; a cancelled question sets the run status 0.
    int askNumber(const std::string& value, const std::string& keyword);
    // The value unchanged, or asked for when it begins with '?'. A lost client stops the run.
    std::string askText(const std::string& title1, const std::string& title2, const std::string& keyword,
                        const std::string& value);
    // An error (warning false) or warning of a statement. True to go on.
    bool reportProblem(const std::string& message, const std::string& keyword, const std::string& value,
                       const std::string& source, const LineList* line, bool warning);
    // The event of that name (trailing blanks ignored, any case), or null.
    static EventResults* findEvent(std::string name);

    ListingHost& host() { return *host_; }
    bool isRemote() const { return host_->isRemote(); }
    RecordEngine& database() { return *database_; }
    PrtCtl* prtCtl() { return prtCtl_.get(); }
    void setPrtCtl(std::unique_ptr<PrtCtl> record) { prtCtl_ = std::move(record); }
    std::vector<uint8_t>& includeMask() { return includeMask_; }
    const std::string& tmpFileName() const { return tmpFileName_; }
    void setTmpFileName(std::string name) { tmpFileName_ = std::move(name); }

    // The interpreter's continue flag and the last run's result.
    int runStatus = 1;
    bool toBrowser = false;
    bool preview = false;
    bool toEditor = false;
    std::string callerText;

    // Run state.
    // Lines already used on the current sheet, continued by each output of the run.
    int printPosition = 0;
    // The destination named by a batch file's DESTINATION line.
    std::string batchDestination;
    // A batch file's OUTPUT FORMAT JSON is in force.
    bool batchJson = false;
    // The run's results parts (metadata, segments, races), kept across the listings of a batch.
    ListingResults results;
    // Pellmark sub-event ids read from HEADER "##" lines.
    std::vector<int> pellmarkSubEventIds;
    int lastPellmarkSubEventId = 0;

    // Sends the finished output file to a host:port destination; true when delivered.
    bool sendToTcpDestination(const std::string& file);
    // The files the run writes (run_output_files.h).
    RunOutputFiles& outputFiles() { return *outputFiles_; }
    // False, once the person is told why, when a file of the run could not be written whole:
    // its output is then not handed on as written.
    bool outputsWrittenWhole();

    // An output file the run names; once the run is over, those it wrote are noted as listing
    // outputs (racedb/listing_output_files.h), which a workstation's run may replace.
    void noteOutput(const std::string& path) { outputs_.push_back(path); }
    // Notes the outputs named so far.
    void noteOutputsWritten();

protected:
    // Loads a listing file (a listing command with arguments when commandMode_ is set);
    // nothingToRun when the user cancelled.
    std::unique_ptr<LineList> loadListing(const std::string& path, bool& nothingToRun);
    bool commandMode_ = true;

    ListingHost* host_;
    RecordEngine* database_;
    std::unique_ptr<PrtCtl> prtCtl_;
    std::vector<uint8_t> includeMask_;
    std::string tmpFileName_;
    int batchDepth_ = 0;
    std::vector<std::string> outputs_;
    std::unique_ptr<RunOutputFiles> outputFiles_;
};

// Whether a path leads inside the race folder or the common folder of shared listings, every
// link followed; the path becomes where it really leads. A relative path is taken in the race
// folder, or in the current folder when relativeToCurrentFolder is set.
bool confineToRaceFolder(std::string& path, bool relativeToCurrentFolder);
// Whether a workstation's listing may write its output there: a listing-output file inside
// the race or common folder that is new or that listing runs wrote
// (racedb/listing_output_files.h); the path becomes where it really leads. `others` is set
// when it is refused as a file listing runs did not write.
bool confineListingOutput(std::string& path, bool& others);

// A "host:port" destination: the output goes over a connection to it.
bool isTcpDestination(const std::string& destination);
// A destination file named without a folder is the race's: the race folder's path of it.
std::string destinationInRaceFolder(const std::string& destination);

// The run modes as a string of the temporary output name.
std::string temporaryOutputName(const ListingRunner& runner, int mode);

// Process-wide values that listing statements set (they outlive the runs).
// The auto-run files and their interval are the main loop's autoRunList.
struct ListingProcessValues {
    int myLapsEventId = 0;
    int currentResultsRaceId = 0;
    const char* ageValue = nullptr;
    const char* sexValue = nullptr;
};
// Runs a function on the process-wide values under their lock.
template <typename F>
auto withListingProcessValues(F&& f);
ListingProcessValues& listingProcessValuesUnlocked();
std::mutex& listingProcessValuesMutex();
template <typename F>
auto withListingProcessValues(F&& f) {
    std::lock_guard lock(listingProcessValuesMutex());
    return f(listingProcessValuesUnlocked());
}

#pragma once
// RunListingFile: a local run of one listing file from start to end (the Listing window, the
// start-up listing, auto runs). It loads the file, has it interpreted and listed, and routes
// the finished output: a copy to an OUTPUT TO file or a batch destination, a host:port
// destination, or the output back ends of ListingOutputs that the program installs (preview, editor,
// browser, COM port, PDF, printer).

#include "listing/listing_outputs.h"
#include "listing/listing_runner.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RecordEngine;
struct ListingDef;

// A proportional-font listing's sorted records, for its results pages drawn on the printer or
// the preview; valid during the call.
struct ListingResultsPages {
    const ListingDef& def;
    const std::vector<int>& records;
    const std::string& group;               // the group value before the first record
    bool databaseListing;                   // database records rather than an event's finishers
    const std::vector<int>* overallPlaces;  // per record number; null when none
    const PrtCtl& prt;
    RecordEngine& database;
    bool preview;
};


class RunListingFile : public ListingRunner {
public:
    // record: the caller's print control (the runner takes it over), or null for a new one.
    RunListingFile(ListingHost* host, RecordEngine* database, std::unique_ptr<PrtCtl> record,
                   std::string listingFileName, bool preview, bool toEditor, bool toBrowser);

    void RunFile();
    // Writes the run's output to a file of its own instead of the shared temporary file, so
    // that runs at the same moment do not mix their output.
    void useOutputFile(std::string path) { outputName_ = std::move(path); }
    int ListingRecord(LineListPtr lines, const std::string& name) { return listRecordLines(std::move(lines), name); }
    // The place offset the run's print control held when its listing had been read (the
    // result rows counted by incremental runs), kept after the record is released.
    int placesDone() const { return placesDone_; }
    // The file the run wrote its output to, kept after the record is released.
    const std::string& outputFile() const { return outputFile_; }

private:
    // Writes the run's results document when the results parts hold one.
    void writeResultsDocument();
    // Routes the finished output; false when the run ends without its closing steps (a sender
    // of the kind still runs).
    bool routeOutput();

    std::string listingFileName_;
    std::string outputName_ = "QVTMP$$$.TXT";
    int placesDone_ = 0;
    std::string outputFile_;
    // The output file that BROWSER SCROLL has already made a scrolling page of.
    std::string scrolledFile_;
};

// The name of a run's results document: the listing file name up to its first '.', '_' as
// blanks, without '@'.
std::string resultsDocumentName(const std::string& listingFileName);

// Runs a listing file of the open race's folder with the race's main database, as the
// start-up option and the auto runs do. False when no race is open.
bool runListingForOpenRace(const std::string& listingFileName);
// The same with a print control for the run (or none); the run's place offset afterwards.
int runListingForOpenRace(const std::string& listingFileName, std::unique_ptr<PrtCtl> record);
// The same, also giving the file the run wrote its output to (empty when it did not run);
// a non-empty ownOutput is the run's own output file in place of the shared one.
int runListingForOpenRace(const std::string& listingFileName, std::unique_ptr<PrtCtl> record,
                          std::string& outputFile, const std::string& ownOutput = {});

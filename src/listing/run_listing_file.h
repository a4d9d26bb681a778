#pragma once
// RunListingFile: a local run of one listing file from start to end (the Listing window, the
// start-up listing, auto runs). It loads the file, has it interpreted and listed, and routes
// the finished output: a copy to an OUTPUT TO file or a batch destination, a host:port
// destination, or the output back ends that the window program installs (preview, editor,
// browser, COM port, PDF, printer).

#include "listing/listing_runner.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RecordEngine;

struct ListingDef;

// One e-mail of a listing's output (the mail client sends it).
struct ListingEmail {
    std::string server, from;
    std::vector<std::string> to, cc, bcc;
    std::string subject, userId, password, apiKey;
    std::string attachmentName, file;
    int port = 0;
    bool attach = false;
    // The body lines, or none (the file is then the body or the attachment).
    std::vector<std::string> body;
};

// Output back ends of local runs; the window program installs them. Without one the output
// stays in its file.
struct ListingOutputHooks {
    std::function<void(const std::string& file, const PrtCtl&)> preview;
    std::function<void(const std::string& file)> toEditor;
    std::function<void(const std::string& file)> toBrowser;
    std::function<void(const std::string& file, int comPort)> toCom;
    std::function<void(const std::string& file, const PrtCtl&)> toPdf;
    std::function<void(const std::string& file, const PrtCtl&)> print;
    // A listing in a proportional font, printed or previewed as drawn results pages.
    std::function<void(const ListingDef&, const std::vector<int>& records, const std::vector<int>* overallPlaces,
                       const PrtCtl&)>
        printResults;
    std::function<void(const ListingDef&, const std::vector<int>& records, const std::vector<int>* overallPlaces,
                       const PrtCtl&)>
        previewResults;
    // Sends one e-mail.
    std::function<void(const ListingEmail&)> sendEmail;
    // Starts the e-mail or text-message sender on its own copy of the record, which sends one
    // message per record block of the file named by its destination; false while the previous
    // sender of that kind still runs.
    std::function<bool(const PrtCtl&)> startEmailSender;
    std::function<bool(const PrtCtl&)> startSmsSender;
    // The text-message provider setting (SMS PROVIDER); empty when none.
    std::function<std::string()> smsProvider;
};
ListingOutputHooks& listingOutputHooks();

class RunListingFile : public ListingRunner {
public:
    // record: the caller's print control (the runner takes it over), or null for a new one.
    RunListingFile(ListingHost* host, RecordEngine* database, std::unique_ptr<PrtCtl> record, std::string listingFileName,
                   bool preview, bool toEditor, bool toBrowser);

    void RunFile();
    int ListingRecord(LineListPtr lines, const std::string& name) { return listRecordLines(std::move(lines), name); }
    // The place offset the run's print control held when its listing had been read (the
    // result rows counted by incremental runs), kept after the record is released.
    int placesDone() const { return placesDone_; }

private:
    // Writes the run's results document when the results parts hold one.
    void writeResultsDocument();
    // Routes the finished output; false when the run ends without its closing steps (a sender
    // of the kind still runs).
    bool routeOutput();

    std::string listingFileName_;
    int placesDone_ = 0;
};

// The name of a run's results document: the listing file name up to its first '.', '_' as
// blanks, without '@'.
std::string resultsDocumentName(const std::string& listingFileName);

// Runs a listing file of the open race's folder with the race's main database, as the
// start-up option and the auto runs do. False when no race is open.
bool runListingForOpenRace(const std::string& listingFileName);
// The same with a print control for the run (or none); the run's place offset afterwards.
int runListingForOpenRace(const std::string& listingFileName, std::unique_ptr<PrtCtl> record);

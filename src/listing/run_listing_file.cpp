/*
 * Takes one listing file from loading to delivery. RunFile prepares the print control and file
 * names, has the lines listed, writes the JSON results document when there is metadata, and then
 * routes the output. Routing goes by which files exist after the run, so old output is removed
 * first. The print control is shared by all these steps, while the place count and output file
 * name are copied out for callers. The free functions at the end run a listing against the open
 * race.
 */
#include "listing/run_listing_file.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "core/json_files.h"
#include "core/line_list.h"
#include "core/platform_names.h"
#include "core/status_text.h"
#include "core/text_files.h"
#include "listing/message_hand_off.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_run_flags.h"
#include "listing/pellmark_sub_events.h"
#include "listing/results_document_file.h"
#include "racedb/event_results.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"
#include "racedb/race_database.h"

#include <cstdio>
#include <filesystem>

Installed<ListingOutputs>& listingOutputsSlot() {
    // A function-local static is built on first use, so the slot is ready even when another file's
    // static initializer asks for it.
    static Installed<ListingOutputs> slot;
    return slot;
}

RunListingFile::RunListingFile(ListingHost* host, RecordEngine* database, std::unique_ptr<PrtCtl> record,
                               std::string listingFileName, bool preview, bool toEditor, bool toBrowser)
    : ListingRunner(host, database), listingFileName_(std::move(listingFileName)) {
    if (record) setPrtCtl(std::move(record));
    // Copied at once, so placesDone() gives the carried count even when the run ends before
    // anything is listed.
    if (prtCtl_) placesDone_ = prtCtl_->placesDone;
    this->preview = preview;
    this->toEditor = toEditor;
    this->toBrowser = toBrowser;
    setTmpFileName("QVTMP$$$.TXT");
    commandMode_ = false;  // the window's runs name plain paths
}

namespace {

// Failure comes back as false instead of an exception, because the error_code form of copy_file is
// used.
bool copyReplacing(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

// An output back end the program has not installed: nothing is delivered, and the log says
// where the output stayed.
void noBackEnd(const char* what, const std::string& file) {
    logWrite(2, QV_HERE, __LINE__,
             std::string("No ") + what + " is installed: the listing output stays in " + file);
}

}  // namespace

// The order matters: the destination and temporary names are fixed before listing, the results
// document is written before the output file name is kept, and routing comes last. A file with
// nothing to run, or a listing result of 0, ends the run without routing.
void RunListingFile::RunFile() {
    const char* const kMethod = QV_HERE;
    logWrite(5, kMethod, __LINE__, "Start of RunFile()");
    // This run's merge problems start a new report.
    if (const std::string merge = raceFiles().pathForWriting("MergeProb.txt"); !merge.empty()) std::remove(merge.c_str());
    // The Pellmark sub-event chosen in the Listings window numbers the run's reports.
    pellmarkSubEventIds = pellmarkSubEvents().ids;
    lastPellmarkSubEventId = pellmarkSubEvents().last;
    if (!prtCtl_) prtCtl_ = std::make_unique<PrtCtl>();
    prtCtl_->destination = outputName_;
    logWrite(3, kMethod, __LINE__, "Race path '" + raceFolder + "' destination '" + prtCtl_->destination + "'");

    bool nothingToRun = false;
    LineListPtr lines = loadListing(raceFolder + listingFileName_, nothingToRun);
    if (nothingToRun) return;
    // An incremental run lists the places after those done, up to those counted when it began.
    auto selectPlaces = [&](const char* op, int place) {
        // Walked afresh on each call, so a second selection lands behind the first and both come
        // after the listing's own lines.
        LineList* tail = lines.get();
        while (tail->next) tail = tail->next.get();
        tail->next = std::make_unique<LineList>("Select Event Place  " + prtCtl_->selectEvent->name);
        tail->next->next = std::make_unique<LineList>(op + std::string(18, ' ') + std::to_string(place));
    };
    // With 40 places printed and an upper limit of 50, the added lines are "GT" 40 and "LE" 50,
    // which select places 41 to 50. A zero leaves its bound out.
    if (lines && prtCtl_->placesPrinted != 0 && prtCtl_->selectEvent) selectPlaces("GT", prtCtl_->placesPrinted);
    if (lines && prtCtl_->placesUpTo != 0 && prtCtl_->selectEvent) selectPlaces("LE", prtCtl_->placesUpTo);
    PrtCtl& prt = *prtCtl_;
    prt.preview = preview;
    prt.toEditor = toEditor;
    prt.html = toBrowser;
    // A run the Listings window sends to a file (custom results and the like) does not print.
    if (preview || toEditor || toBrowser || listingRunFlags().outputToFile) prt.print = false;
    setTmpFileName(toBrowser ? "QVTMP$$$.HTML" : outputName_);
    // routeOutput takes an existing temporary file as this run's output, so one left by an earlier
    // run has to go first.
    std::remove(tmpFileName_.c_str());

    if (lines) {
        int records = 0, live = 0;
        // A failed count falls back to 0, which leaves the mask at its minimum size.
        if (recordStore().count(records, live) != RecordStatus::Ok) records = 0;
        // The extra entry makes the highest record number a valid index: 5000 records need indexes
        // 0 to 5000 when that exceeds the minimum. Every record starts as included.
        includeMask_.assign(static_cast<size_t>(std::max(kIncludeMaskSize, records + 1)), 1);
        int r = ListingRecord(std::move(lines), listingFileName_);
        // Comes before the result is tested, so the document is written even when a 0 ends the
        // run. It can also fill in an empty destination, which outputFile_ then picks up.
        writeResultsDocument();
        placesDone_ = prtCtl_->placesDone;
        outputFile_ = prtCtl_->destination;
        includeMask_.clear();
        if (r == 0) return;
    }
    scrolledFile_.clear();
    if (prt.browserScroll && exists(prt.destination)) {
        textToScrollingHtml(prt.destination, prt.html);
        // Remembered so that routeOutput does not wrap the same file in a scrolling page a second
        // time when it is also the temporary file.
        scrolledFile_ = prt.destination;
    }
    if (routeOutput()) {
        // Cleared only after routing, which still reads batchDestination.
        batchDestination.clear();
        batchJson = false;
        logWrite(5, kMethod, __LINE__, "End of RunFile()");
    }
}

// "Age_Group@.5k.lst" gives "Age Group": the cut is at the first '.', and a name without one is
// used whole.
std::string resultsDocumentName(const std::string& listingFileName) {
    std::string name = listingFileName.substr(0, listingFileName.find('.'));
    std::string out;
    for (char c : name) {
        if (c == '@') continue;
        out += c == '_' ? ' ' : c;
    }
    return out;
}

void RunListingFile::writeResultsDocument() {
    const Json::Value& first = results.metadata;
    // Null or empty metadata means that the run collected no JSON results, so no file is written.
    if (!(first.isObject() || first.isArray()) || first.empty()) return;
    PrtCtl& prt = *prtCtl_;
    if (prt.destination.empty()) prt.destination = outputName_;
    bool written = false;
    if (currentOnlinePlatform() == kPlatformTfrrs) {
        // The races go into the document and back again, so that they keep their values
        // without being copied.
        Json::Value document = first;
        Json::Value& races = document["races"];
        races.swap(results.races);
        written = toEditor ? writeStyledJson(prt.destination, document) : writeJson(prt.destination, document);
        races.swap(results.races);
    } else {
        const std::string name = resultsDocumentName(listingFileName_);
        // A copy, so the members added below stay out of the runner's own metadata.
        Json::Value metadata = first;
        metadata["id"] = name;
        // For report code 1 the title replaces the "origin" that the metadata already had. An
        // empty title falls back to the document name.
        metadata[prt.externalReportTo == 1 ? "origin" : "title"] = prt.title.empty() ? name : prt.title;
        metadata["access"] = "public";
        written = writeResultsDocumentFile(prt.destination, metadata, results, toEditor);
    }
    if (!written) logWrite(2, QV_HERE, __LINE__, "Cannot write " + prt.destination);
}

// A chain in which the first route that fits takes the output and ends the method. Message
// hand-off comes first, then output that lies in a destination of its own, then online reports,
// and last the temporary file.
bool RunListingFile::routeOutput() {
    const char* const kMethod = QV_HERE;
    PrtCtl& prt = *prtCtl_;
    ListingOutputs& outputs = listingOutputs();
    const std::string& tmp = tmpFileName_;
    if (handOffMessages(*host_, prt, tmp, toEditor, listingFileName_) != MessageRoute::None) return true;
    // Applies only when the listing wrote to a file other than the temporary one and no screen
    // target was asked for.
    if (prt.printerPort && !preview && !toEditor && !toBrowser && prt.destination != tmp && exists(prt.destination)) {
        if (!outputs.toPrinterPort(prt.destination)) noBackEnd("printer port output", prt.destination);
        return true;
    }
    if (toEditor && exists(prt.destination) && prt.destination != tmp) {
        if (!outputs.toEditor(prt.destination)) noBackEnd("editor", prt.destination);
        return true;
    }
    // A preview shows what the listing wrote to its own file.
    if (preview && !exists(tmp) && prt.destination != tmp && exists(prt.destination)) {
        if (!outputs.preview(prt.destination, prt)) noBackEnd("print preview", prt.destination);
        return true;
    }
    // A live JSON upload has nothing further to route here.
    if (prt.json && prt.liveUpload) return true;
    if (prt.externalReportTo != 0) {
        // Custom results to a file stay in the file.
        if (listingRunFlags().customResultsToFile && prt.json) return true;
        if (!outputs.storeResultsPlatform())
            logWrite(2, kMethod, __LINE__,
                     "Failed to persist results_platform " + getPlatformName(currentOnlinePlatform()));
        // Codes not named below have no report call and still end the routing, so such a run is
        // not printed.
        const int code = prt.externalReportTo;
        if (code == 13) outputs.pellmarkReport(prt, tmp, pellmarkSubEventIds, lastPellmarkSubEventId);
        else if (code == 1 || code == 3 || code == 5 || code == 7 || code == 12)
            outputs.externalReport(code, prt);
        return true;
    }
    // The PDF files made from the output, or none (logged) without the converter.
    auto toPdf = [&](const std::string& file) {
        // No value means that no converter is installed, and only that is logged. An empty list
        // from a converter passes through silently.
        if (std::optional<std::vector<std::string>> made = outputs.toPdf(file, prt)) return *made;
        noBackEnd("PDF writer", file);
        return std::vector<std::string>{};
    };
    if (exists(tmp)) {
        // A file of one byte or none counts as empty output and is not delivered.
        if (getFileSize(tmp) > 1) {
            // A page is made once, also when the destination was the temporary file.
            if (prt.browserScroll && tmp != scrolledFile_) textToScrollingHtml(tmp, prt.html);
            // The order of these branches sets the priority: screen targets, serial port, TCP,
            // PDF, the OUTPUT TO copy, the batch copy, and the printer when nothing else applies.
            // With both a PDF and an OUTPUT TO file asked for, the PDF branch runs and the plain
            // copy does not.
            if (preview) {
                if (!outputs.preview(tmp, prt)) noBackEnd("print preview", tmp);
            } else if ((toEditor || toBrowser) && prt.pdf) {
                // Each PDF file opens in the browser.
                for (const std::string& pdf : toPdf(tmp)) {
                    if (!outputs.toBrowser(pdf)) noBackEnd("browser", pdf);
                }
            } else if (toEditor) {
                if (!outputs.toEditor(tmp)) noBackEnd("editor", tmp);
            } else if (toBrowser) {
                if (!outputs.toBrowser(tmp)) noBackEnd("browser", tmp);
            } else if (prt.comPort) {
                if (!outputs.toCom(tmp, prt.comPort)) noBackEnd("serial port output", tmp);
            } else if (prt.tcpDestination) {
                sendToTcpDestination(tmp);
            } else if (prt.pdf && (!prt.outputTo.empty() || !prt.outputFiles.empty())) {
                toPdf(tmp);
            } else if (!prt.outputTo.empty()) {
                copyReplacing(tmp, prt.outputTo);
            } else if (!batchDestination.empty()) {
                copyReplacing(tmp, batchDestination);
                batchDestination.clear();
            } else if (!outputs.print(tmp, prt)) {
                noBackEnd("printer", tmp);
            }
        }
    } else if (exists(prt.destination) && prt.pdf) {
        toPdf(tmp);
    }
    return true;
}

// True says that the run was started, not that it produced output; false means no database or no
// race folder.
bool runListingForOpenRace(const std::string& listingFileName) {
    RecordEngine* database = raceDatabase().mainDatabase();
    if (!database || raceFolder.empty()) return false;
    RunListingFile runner(nullptr, database, nullptr, listingFileName, false, false, false);
    runner.RunFile();
    return true;
}

int runListingForOpenRace(const std::string& listingFileName, std::unique_ptr<PrtCtl> record) {
    std::string outputFile;
    return runListingForOpenRace(listingFileName, std::move(record), outputFile);
}

int runListingForOpenRace(const std::string& listingFileName, std::unique_ptr<PrtCtl> record,
                          std::string& outputFile, const std::string& ownOutput) {
    outputFile.clear();
    RecordEngine* database = raceDatabase().mainDatabase();
    // Read before the record is moved into the runner. Without an open race the caller gets its
    // own count back, so an incremental series keeps its position.
    const int carried = record ? record->placesDone : 0;
    if (!database || raceFolder.empty()) return carried;
    RunListingFile runner(nullptr, database, std::move(record), listingFileName, false, false, false);
    // Has to precede RunFile, which takes both the destination and the temporary name from it.
    if (!ownOutput.empty()) runner.useOutputFile(ownOutput);
    runner.RunFile();
    outputFile = runner.outputFile();
    return runner.placesDone();
}

#include "listing/run_listing_file.h"

#include "core/event_log.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "listing/message_hand_off.h"
#include "racedb/database_state.h"
#include "racedb/results_store.h"

#include <cstdio>
#include <filesystem>

ListingOutputHooks& listingOutputHooks() {
    static ListingOutputHooks hooks;
    return hooks;
}

RunListingFile::RunListingFile(ListingHost* host, RecordEngine* database, std::unique_ptr<PrtCtl> record, std::string listingFileName,
                               bool preview, bool toEditor, bool toBrowser)
    : ListingRunner(host, database), listingFileName_(std::move(listingFileName)) {
    if (record) setPrtCtl(std::move(record));
    this->preview = preview;
    this->toEditor = toEditor;
    this->toBrowser = toBrowser;
    setTmpFileName("QVTMP$$$.TXT");
    commandMode_ = false;  // the window's runs name plain paths
}

namespace {

bool copyReplacing(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

}  // namespace

void RunListingFile::RunFile() {
    constexpr const char* kMethod = "RunListingFile::RunFile";
    logWrite(5, kMethod, __LINE__, "Start of RunFile()");
    std::remove((raceFolder + "MergeProb.txt").c_str());
    if (!prtCtl_) prtCtl_ = std::make_unique<PrtCtl>();
    prtCtl_->destination = "QVTMP$$$.TXT";
    logWrite(3, kMethod, __LINE__, "Race path '" + raceFolder + "' destination '" + prtCtl_->destination + "'");

    bool nothingToRun = false;
    LineListPtr lines = loadListing(raceFolder + listingFileName_, nothingToRun);
    if (nothingToRun) return;
    if (lines && prtCtl_->placesPrinted != 0 && prtCtl_->selectEvent) {
        LineList* tail = lines.get();
        while (tail->next) tail = tail->next.get();
        tail->next = std::make_unique<LineList>("Select Event Place  " + prtCtl_->selectEvent->name);
        tail->next->next = std::make_unique<LineList>("GT" + std::string(18, ' ') + std::to_string(prtCtl_->placesPrinted));
    }
    PrtCtl& prt = *prtCtl_;
    prt.preview = preview;
    prt.toEditor = toEditor;
    prt.html = toBrowser;
    if (preview || toEditor || toBrowser) prt.print = false;
    setTmpFileName(toBrowser ? "QVTMP$$$.HTML" : "QVTMP$$$.TXT");
    std::remove(tmpFileName_.c_str());

    if (lines) {
        int records = dbState().n_records.load();
        includeMask_.assign(static_cast<size_t>(std::max(kIncludeMaskSize, records + 1)), 1);
        int r = ListingRecord(std::move(lines), listingFileName_);
        includeMask_.clear();
        if (r == 0) return;
    }
    if (prt.browserScroll && exists(prt.destination)) textToScrollingHtml(prt.destination);
    if (handOffMessages(*host_, prt, tmpFileName_, toEditor, listingFileName_) != MessageRoute::None) {
        batchDestination.clear();
        batchJson = false;
        return;
    }

    ListingOutputHooks& hooks = listingOutputHooks();
    const std::string& tmp = tmpFileName_;
    if (prt.printerPort && !preview && !toEditor && !toBrowser && prt.destination != tmp && exists(prt.destination)) {
        if (hooks.toPrinterPort) hooks.toPrinterPort(prt.destination);
    } else if (toEditor && exists(prt.destination) && prt.destination != tmp) {
        if (hooks.toEditor) hooks.toEditor(prt.destination);
    } else if (exists(tmp)) {
        if (getFileSize(tmp) > 1) {
            if (prt.browserScroll) textToScrollingHtml(tmp);
            if (preview) {
                if (hooks.preview) hooks.preview(tmp, prt);
            } else if ((toEditor || toBrowser) && prt.pdf) {
                if (hooks.toPdf) hooks.toPdf(tmp, prt);
            } else if (toEditor) {
                if (hooks.toEditor) hooks.toEditor(tmp);
            } else if (toBrowser) {
                if (hooks.toBrowser) hooks.toBrowser(tmp);
            } else if (prt.comPort) {
                if (hooks.toCom) hooks.toCom(tmp, prt.comPort);
            } else if (prt.tcpDestination) {
                sendToTcpDestination(tmp);
            } else if (prt.pdf && (!prt.outputTo.empty() || !prt.outputFiles.empty())) {
                if (hooks.toPdf) hooks.toPdf(tmp, prt);
            } else if (!prt.outputTo.empty()) {
                copyReplacing(tmp, prt.outputTo);
            } else if (!batchDestination.empty()) {
                copyReplacing(tmp, batchDestination);
                batchDestination.clear();
            } else if (hooks.print) {
                hooks.print(tmp, prt);
            }
        }
    } else if (exists(prt.destination) && prt.pdf) {
        if (hooks.toPdf) hooks.toPdf(tmp, prt);
    }
    batchDestination.clear();
    batchJson = false;
    logWrite(5, kMethod, __LINE__, "End of RunFile()");
}

bool runListingForOpenRace(const std::string& listingFileName) {
    RecordEngine* database = nullptr;
    {
        auto lock = dbState().readLock();
        database = dbState().mainDatabase;
    }
    if (!database || raceFolder.empty()) return false;
    RunListingFile runner(nullptr, database, nullptr, listingFileName, false, false, false);
    runner.RunFile();
    return true;
}

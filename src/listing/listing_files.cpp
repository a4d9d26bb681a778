// Running listing files and '@' batch files: loading a file, handing a single listing to the
// header interpreter or walking a batch line by line, and, for a client's request, leaving
// the output in a file or sending it to its TCP destination.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "listing/listing_loader.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "listing/listing_runner.h"
#include "listing/message_hand_off.h"
#include "platform/file_access.h"
#include "listing/listing_text.h"
#include "racedb/record_store.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

// The file part of a listing reference: up to its first blank.
std::string namePart(const std::string& reference) { return reference.substr(0, reference.find(' ')); }

// A ".." counts wherever it stands, so a name such as "a..b" is refused too. DoThisFile asks this
// only for a client's request.
bool namesAnotherFolder(const std::string& name) {
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find("..") != std::string::npos;
}

const std::string kSupport = "support@quoravel.example";

}  // namespace

// The browser file gets a bare name, while the other modes write to the private temporary folder.
// A client's name in front keeps its output apart from that of other clients: "PC2" gives
// "PC2.QVTMP$$$.HTML" in browser mode.
std::string temporaryOutputName(const ListingRunner& runner, int mode) {
    std::string client = const_cast<ListingRunner&>(runner).host().clientName();
    if (mode == kModeBrowser) return client.empty() ? "QVTMP$$$.HTML" : client + ".QVTMP$$$.HTML";
    std::string folder = platform::privateTemporaryFolder().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + (client.empty() ? std::string() : client + ".") + "QVTMP$$$.TXT";
}

// `nothingToRun` reports a cancelled load, and a null list without it a failed one. The batch loop
// tests the flag first, so that a cancelled load ends the batch without a warning about opening
// the file.
std::unique_ptr<LineList> ListingRunner::loadListing(const std::string& path, bool& nothingToRun) {
    LineListBuilder lines;
    ListingLoad result = loadListingFile(lines, path, commandMode_, host_->loaderClient());
    nothingToRun = result == ListingLoad::Cancelled;
    return std::move(lines.head);
}

// Returns 0 to stop. Without a leading '@' the lines go to interpretHeader and its result comes
// back unchanged. A batch calls this method again for each listing it names and returns only 1 or
// 0, so a listing's 2 is not passed on. An exception from a listing is logged, shown and turned
// into 0, which also ends the batches around it.
int ListingRunner::listRecordLines(LineListPtr lines, const std::string& reference) {
    DebugLog("listRecordLines: %s", reference.c_str());
    if (reference.empty() || reference[0] != '@') {
        DebugLog("interpretHeader:%s", reference.c_str());
        try {
            return interpretHeader(lines.get(), reference);
        } catch (const std::exception& e) {
            logWrite(0, QV_HERE, __LINE__,
                     "Listing file `" + reference + "` details:" + e.what());
        } catch (...) {
            logWrite(0, QV_HERE, __LINE__,
                     "Unknown exception for listing file `" + reference + "`");
        }
        host_->warning("Exception encountered while executing listing file:\n" + namePart(reference) +
                       "\n\nIf the problem persists, please contact " + kSupport);
        return 0;
    }

    DebugLog("Have @file in listRecordLines: %s", reference.c_str());
    // Without this limit a batch that names itself would recurse until the stack ran out.
    if (batchDepth_ >= kMaxBatchDepth) {
        host_->warning("Batch files are nested too deeply: " + namePart(reference));
        return 0;
    }
    ++batchDepth_;
    prtCtl_->batch = true;
    // Failures in the loop set this to 0 and break instead of returning, so that batchDepth_ is
    // counted down again below.
    int result = 1;
    CommentBlocks comments;
    for (const LineList* l = lines.get(); l && result != 0; l = l->next.get()) {
        const std::string& text = l->text;
        DebugLog("%s", text.c_str());
        if (comments.skip(text)) continue;
        if (beginsNoCase(text, "DESTINATION")) {
            // The value begins at index 20. A line of 20 characters or fewer gives an empty value,
            // which clears the destination set by an earlier line.
            std::string value = text.size() > 20 ? text.substr(20) : std::string();
            while (!value.empty() && value.back() == ' ') value.pop_back();
            // "~out.txt" becomes raceFolder followed by "out.txt". This has to come before the
            // check on a client's output, which needs the full path.
            if (value.size() > 1 && value[0] == '~') value = raceFolder + value.substr(1);
            bool others = false;
            if (isRemote() && !value.empty() && !confineListingOutput(value, others)) {
                host_->warning((others ? "A client's listing cannot replace a file that listing runs did not write: "
                                       : "A client's listing can write only a listing output file in the race folder, "
                                         "not ") +
                               value.substr(value.find_last_of('/') + 1));
                result = 0;
                break;
            }
            if (!value.empty()) noteOutput(value);
            batchDestination = value;
            prtCtl_->destination = value.substr(0, 511);
            continue;
        }
        if (beginsNoCase(text, "OUTPUT FORMAT")) {
            std::string value = text.size() > 20 ? text.substr(20) : std::string();
            while (!value.empty() && value.back() == ' ') value.pop_back();
            // The length test turns the match of a beginning into a match of the whole value:
            // "json" counts, "JSONL" does not.
            batchJson = beginsNoCase(value, "JSON") && value.size() == 4;
            if (beginsNoCase(value, "PDF") && value.size() == 3) prtCtl_->pdf = true;
            continue;
        }
        // The test for an empty line must come first: the tests of text[0] here and of name[0]
        // below rely on it.
        if (text.empty() || beginsNoCase(text, "COMMEN") || text[0] == '*' || text[0] == ' ') continue;

        std::string name = text;
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        std::string path;
        // By now "D:\a.txt" is "D:/a.txt" and stays as it is, while "sub\a.txt" becomes raceFolder
        // followed by "sub/a.txt". Nothing is put between the two, so raceFolder has to end in a
        // separator.
        if ((name.size() > 1 && name[1] == ':') || name[0] == '.' || name[0] == '/' || beginsNoCase(name, "Common/")) {
            path = name;
        } else {
            path = raceFolder + name;
        }
        if (isRemote()) {
            std::string file = namePart(path);
            if (!confineToRaceFolder(file, beginsNoCase(name, "Common/"))) {
                host_->warning("Problem opening file " + path + ".");
                result = 0;
                break;
            }
        }
        bool nothingToRun = false;
        LineListPtr loaded = loadListing(path, nothingToRun);
        if (nothingToRun) {
            result = 0;
            break;
        }
        if (!loaded) {
            host_->warning("Problem opening file " + path + ".");
            result = 0;
            break;
        }
        prtCtl_->placesDone = 0;
        // The line as written is passed, not the path, because its leading '@' is what marks a
        // nested batch.
        if (listRecordLines(std::move(loaded), text) == 0) result = 0;
    }
    --batchDepth_;
    DebugLog("Returning from listRecordLines %d", result);
    return result;
}

// Returns 0 when nothing ran, the run failed or the hand-off was refused, 2 when the messages were
// handed over or the output went to the TCP destination, and 1 when output is left in the
// temporary file. Otherwise the run's own result comes back.
int ListingRunner::DoThisFile(const std::string& fileName, int mode) {
    // Once the run is over, what it wrote counts as listing output.
    struct NotedAtEnd {
        ListingRunner& runner;
        ~NotedAtEnd() { runner.noteOutputsWritten(); }
    } notedAtEnd{*this};
    std::remove((raceFolder + "MergeProb.txt").c_str());
    if (isRemote() && namesAnotherFolder(namePart(fileName))) {
        host_->warning("Warning! Cannot find file: " + fileName);
        return 0;
    }
    std::string path = raceFolder + fileName;
    printPosition = 0;
    toBrowser = preview = toEditor = false;
    DebugLog("ListingRunner::DoThisFile loads %s", path.c_str());
    bool nothingToRun = false;
    LineListPtr lines = loadListing(path, nothingToRun);
    if (mode == kModeEditor) toEditor = true;
    else if (mode == kModePreview) preview = true;
    else if (mode == kModeBrowser) toBrowser = true;
    prtCtl_->preview = preview;
    prtCtl_->toEditor = toEditor;
    prtCtl_->html = toBrowser;
    if (preview || toEditor || toBrowser) prtCtl_->print = false;
    tmpFileName_ = temporaryOutputName(*this, mode);
    // A file left by an earlier run would pass the tests for existence and size at the end and be
    // taken for this run's output.
    std::remove(tmpFileName_.c_str());

    int result = 0;
    if (lines) {
        int records = 0, live = 0;
        if (recordStore().count(records, live) != RecordStatus::Ok) records = 0;
        // One slot more than there are records, so that a record number can serve as the index:
        // 5000 records need indexes up to 5000. A failed count falls back to the minimum size.
        includeMask_.assign(static_cast<size_t>(std::max(kIncludeMaskSize, records + 1)), 1);
        DebugLog("listRecordLines call: %s", fileName.c_str());
        result = listRecordLines(std::move(lines), fileName);
        DebugLog("Return from listRecordLines: %d", result);
        includeMask_.clear();
    }
    if (result == 0) return 0;
    if (prtCtl_->browserScroll) {
        if (exists(prtCtl_->destination)) textToScrollingHtml(prtCtl_->destination, prtCtl_->html);
        else if (exists(tmpFileName_)) textToScrollingHtml(tmpFileName_, prtCtl_->html);
    }
    switch (handOffMessages(*host_, *prtCtl_, tmpFileName_, toEditor, fileName)) {
    case MessageRoute::Handed: return 2;
    case MessageRoute::Refused: return 0;
    case MessageRoute::None: break;
    }
    // A file of 0 or 1 bytes counts as no output. A result of 2 from a single listing is kept and
    // skips this step; a batch never returns 2, so its output does come through here.
    if (exists(tmpFileName_) && getFileSize(tmpFileName_) > 1 && result != 2) {
        result = 1;
        if (prtCtl_->tcpDestination) return sendToTcpDestination(tmpFileName_) ? 2 : 1;
        return 1;
    }
    return result;
}

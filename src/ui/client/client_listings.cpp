// The workstation's listings: QVServer's "&Reports" opens the listings window in the form given
// here, over the listing files of the server's race; a listing runs on the server, and its output comes back to the
// printer, the preview, the editor or the browser of this workstation.

#include "client/core/client_settings.h"
#include "client/core/listing_file_requests.h"
#include "client/core/listing_requests.h"
#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "listing/listing_outputs.h"
#include "listing/prt_ctl.h"
#include "ui/base/child.h"
#include "ui/client/client_displays.h"
#include "ui/client/workstation.h"
#include "ui/client/server_listing_command.h"
#include "ui/listing/listing_window.h"

#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

ListingWindow* Workstation::listingWindow() const {
    for (const wxWeakRef<Child>& child : workChildren())
        if (auto* window = child ? dynamic_cast<ListingWindow*>(child->workWindow()) : nullptr) return window;
    return nullptr;
}

void Workstation::listingsForm(ListingWindowProfile& profile) {
    // A window painting inside a box of a run leaves the link to the run.
    profile.source.names = [this]() -> std::optional<std::vector<std::string>> {
        if (!link() || link()->exchangingHere()) return std::nullopt;
        return getLstFiles(*link());
    };
    profile.source.comment = [this](const std::string& file) {
        if (!link() || link()->exchangingHere()) return std::string();
        return getComment(*link(), file).value_or(std::string());
    };
    profile.run = [this](ListingWindow& window, const std::string& file, bool preview, bool editor, bool browser) {
        runListingOnServer(&window, file, preview, editor, browser);
    };
    profile.editFile = [this](const std::string& file) { editServerFile(file); };
}

void Workstation::runStartupListing() {
    if (startupListingRun_ || startupListing.empty() || !raceOpen() || !link()) return;
    // Once a run, at the first race open: a reconnection does not run it again.
    startupListingRun_ = true;
    logWrite(LOG_INFO, __func__, __LINE__, "The start-up listing " + startupListing + " runs on the server");
    runListingOnServer(nullptr, startupListing, false, false, false);
}

void Workstation::runListingOnServer(ListingWindow* window, const std::string& file, bool preview, bool editor,
                                         bool browser) {
    if (!link()) return;
    const fs::path folder = connection_.workFolder();
    std::error_code error;
    fs::remove(folder / "MergeProb.txt", error);
    PrtCtl prt;
    prt.preview = preview;
    prt.toEditor = editor;
    prt.html = browser;
    const std::string name = file.substr(0, file.find('.'));
    // The listings window's strip says how the run goes; without one, the status bar.
    auto progress = [window](const std::string& text) {
        if (window) window->showProgress(text);
        else setStatusText("%s", text.c_str());
    };
    progress("Running: " + name);
    if (Settings.listingsBeep) wxBell();
    // Browsers open once the run is over: their rows are read over the link the run holds.
    std::vector<std::pair<bool, std::vector<int>>> browsers;
    ListingRunQuestions questions = listingRunQuestions();
    questions.browseListing = [&browsers](const std::vector<int>& records) { browsers.emplace_back(false, records); };
    questions.browseDuplicates = [&browsers](const std::vector<int>& records) { browsers.emplace_back(true, records); };
    // So do the board and the announcer the run hands over.
    PendingDisplays displays;
    displays.attach(questions);
    ListingRunEnd end;
    const ListingRunStatus status = DoThisFile(*link(), file, prt, folder, questions, end);
    if (status == ListingRunStatus::Failed) {
        warningBox("Problem processing file: %s", file.c_str());
        return;
    }
    // An output of a byte or less shows nothing.
    const bool shown = !end.output.empty() && fs::exists(end.output, error) && fs::file_size(end.output, error) > 1;
    std::string done = "Done: " + name;
    if (shown && end.prt) {
        const std::string output = end.output.string();
        ListingOutputs& outputs = listingOutputs();
        // A PDF the listing names opens in the desktop's viewer; text is previewed.
        const bool pdf = end.ownFile && strcasecmp(end.output.extension().string().c_str(), ".pdf") == 0;
        bool routed = true;
        if (preview) routed = pdf ? outputs.toBrowser(output) : outputs.preview(output, *end.prt);
        else if (editor) routed = outputs.toEditor(output);
        else if (browser) routed = outputs.toBrowser(output);
        else if (end.prt->comPort > 0) routed = outputs.toCom(output, end.prt->comPort);
        // The file a listing names is its output, as on the server: kept, not printed.
        else if (end.ownFile) done += " (kept as " + output + ")";
        else routed = outputs.print(output, *end.prt);
        if (!routed) logWrite(LOG_WARNING, __func__, __LINE__, "The output of " + file + " went nowhere");
    }
    progress(done);
    if (link()) displays.open(*link());
    for (const auto& [duplicates, records] : browsers) {
        if (duplicates) BrowseDuplicates(records);
        else BrowseListing(records);
    }
}

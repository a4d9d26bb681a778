#include "ui/client/client_displays.h"

#include "client/core/file_requests.h"
#include "client/core/listing_requests.h"
#include "core/event_log.h"
#include "core/paths.h"
#include "racedb/race_database.h"
#include "ui/listing/announcer_window.h"
#include "ui/listing/display_windows.h"
#include "ui/listing/live_board_window.h"

#include <wx/mdi.h>

#include <filesystem>

void PendingDisplays::attach(ListingRunQuestions& q) {
    q.openAnnouncer = [this](const protocol::AnnouncerMessage& m, const PrtCtl& prt) {
        announcers_.push_back(makeClientAnnouncer(m, prt, raceDatabase().mainDatabase()));
    };
    q.openLiveResults = [this](const protocol::BoardMessage& m, std::vector<uint8_t> selected) {
        boards_.push_back(makeClientBoard(m, std::move(selected), raceDatabase().mainDatabase()));
    };
}

void PendingDisplays::open(TCPClient& link) {
    for (const auto& board : boards_) {
        const std::string& logo = board->settings.logo;
        if (!logo.empty()) {
            const std::filesystem::path local(homeFilePath(logo));
            std::error_code error;
            if (!std::filesystem::exists(local, error)) {
                const FileStatus got = GetFile(link, logo, local.parent_path());
                logWrite(LOG_INFO, "PendingDisplays::open", __LINE__,
                         "Logo " + logo + " from the server: " + fileStatusText(got));
            }
        }
        openLiveBoardWindow(board->handOff());
    }
    for (const auto& announcer : announcers_) openAnnouncerWindow(announcer->handOff());
    boards_.clear();
    announcers_.clear();
}

void closeDisplays(wxMDIParentFrame& frame) {
    std::vector<wxWindow*> frames;
    auto holdsDisplay = [&frames](wxWindow* w) {
        for (wxWindow* inner : w->GetChildren())
            if (dynamic_cast<LiveBoardWindow*>(inner) || dynamic_cast<AnnouncerWindow*>(inner)) {
                frames.push_back(w);
                return;
            }
    };
    for (wxWindow* w : frame.GetChildren())
        if (w->IsTopLevel()) holdsDisplay(w);
    if (wxWindow* client = frame.GetClientWindow())
        for (wxWindow* w : client->GetChildren()) holdsDisplay(w);
    for (wxWindow* f : frames) {
        logWrite(LOG_INFO, "closeDisplays", __LINE__, "Closing " + f->GetLabel().ToStdString());
        // The displays go at once; their frames when the window system lets them.
        f->DestroyChildren();
        f->Destroy();
    }
}

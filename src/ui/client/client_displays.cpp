#include "ui/client/client_displays.h"

#include "client/core/client_settings.h"
#include "client/core/file_requests.h"
#include "core/function_name.h"
#include "core/protocol/file_replies.h"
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
        std::string& logo = board->settings.logo;
        std::error_code error;
        const std::optional<std::string> bare = protocol::bareFileName(logo);
        if (!logo.empty() && bare && !std::filesystem::exists(homeFilePath(logo), error)) {
            // The program's folder lacks it: the server's copy comes to the workstation's own
            // folder (once; later boards find it there), and the board reads that copy.
            const std::filesystem::path fetched = clientFolder() / *bare;
            if (!std::filesystem::exists(fetched, error)) {
                const FileStatus got = GetFile(link, logo, clientFolder());
                logWrite(LOG_INFO, QV_HERE, __LINE__,
                         "Logo " + logo + " from the server: " + fileStatusText(got));
            }
            if (std::filesystem::exists(fetched, error)) logo = fetched.string();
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
        logWrite(LOG_INFO, QV_HERE, __LINE__, "Closing " + f->GetLabel().ToStdString());
        // The displays go at once; their frames when the window system lets them.
        f->DestroyChildren();
        f->Destroy();
    }
}

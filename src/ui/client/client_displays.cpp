#include "ui/client/client_displays.h"

#include "client/core/file_requests.h"
#include "client/core/listing_requests.h"
#include "core/event_log.h"
#include "core/paths.h"
#include "racedb/race_database.h"
#include "ui/listing/display_windows.h"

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

#pragma once
// Pellmark > Download Teams > Download Teams: one fetch of an event's teams into the open
// race. Records the race's registration platform, runs the downloader's four steps and turns
// a failure into one message for the user (none for success or a declined download).

#include "online/frontend/pellmark_downloader.h"

#include <memory>
#include <string>

class TeamFetchManager {
public:
    TeamFetchManager(std::string eventId, std::string raceName, std::string version, std::string token,
                     std::unique_ptr<PellmarkDownloader> downloader);
    ~TeamFetchManager();
    TeamFetchManager(const TeamFetchManager&) = delete;
    TeamFetchManager& operator=(const TeamFetchManager&) = delete;

    // 0 or the failure code; a failure other than a declined download is told in a box.
    int RunMain();
    // The message of a failure code of a step (1 Init, 2 Download, 3 Process, 4 write);
    // empty for 0 and a declined download.
    static std::string failureMessage(int step, int code);

    const PellmarkDownloader& downloader() const { return *downloader_; }

private:
    std::string eventId_, raceName_, version_, token_;
    std::unique_ptr<PellmarkDownloader> downloader_;
};

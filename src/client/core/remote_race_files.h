#pragma once
// RemoteRaceFiles: the race files of the server's race, as the workstation reaches them.
// A file is read from the work folder, fetched from the server first when no copy is there;
// a saved file goes back to the server and its local copy is deleted. Every copy lives in
// the work folder under its bare name, and the copies are deleted when the race closes.

#include "client/core/file_requests.h"
#include "racedb/race_files.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

class RemoteRaceFiles : public RaceFiles {
public:
    RemoteRaceFiles(TCPClient& link, std::filesystem::path folder);
    ~RemoteRaceFiles() override;

    std::string openForReading(std::string_view name) override;
    std::string pathForWriting(std::string_view name) override;
    bool save(std::string_view name) override;
    std::string pathToEdit(std::string_view name) override;

    // Fetches the file again, over a copy that is here; a listing file (listingText) as the
    // server's loader reads it.
    [[nodiscard]] FileStatus fetch(std::string_view name, bool listingText = false);
    // The local path of a race file's copy; empty for a name that is refused.
    std::string localPath(std::string_view name) const;
    // Deletes the copy of one file, or of every file fetched or written so far.
    void deleteCopy(std::string_view name);
    void deleteWorkCopies();

    const std::filesystem::path& folder() const { return folder_; }
    TCPClient& link() const { return link_; }

private:
    void remember(const std::string& path);

    TCPClient& link_;
    const std::filesystem::path folder_;
    std::mutex mutex_;
    std::set<std::string> copies_;
};

// The race files of the link's race, installed behind raceFiles() (client_backends.cpp);
// null while none is.
RemoteRaceFiles* remoteRaceFiles();
// Installs them for the link; those of the same link stay with their copies.
void installRemoteRaceFiles(TCPClient& link);
// Deletes the work copies and puts the local race files back.
void removeRemoteRaceFiles();

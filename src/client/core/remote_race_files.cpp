/*
 * Keeps local copies of race files in a work folder and moves them to and from the server over one
 * link. A name first becomes a path through localPath, whose empty result means refusal and stops
 * the operation. Paths fetched or handed out for writing go into copies_, guarded by the mutex,
 * and deleteWorkCopies empties that set when the files are removed. One instance at a time is
 * owned here, while installRaceFiles is given a plain pointer to it.
 */
#include "client/core/remote_race_files.h"

#include "client/core/client_settings.h"
#include "client/core/listing_requests.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/file_replies.h"
#include "platform/file_access.h"

#include <memory>

namespace fs = std::filesystem;

RemoteRaceFiles::RemoteRaceFiles(TCPClient& link, fs::path folder) : link_(link), folder_(std::move(folder)) {}

RemoteRaceFiles::~RemoteRaceFiles() = default;

std::string RemoteRaceFiles::localPath(std::string_view name) const {
    if (!isRaceFileName(name)) return {};
    std::optional<std::string> bare = protocol::bareFileName(name);
    return bare ? (folder_ / *bare).string() : std::string();
}

void RemoteRaceFiles::remember(const std::string& path) {
    std::lock_guard lock(mutex_);
    copies_.insert(path);
}

FileStatus RemoteRaceFiles::fetch(std::string_view name, bool listingText) {
    const std::string path = localPath(name);
    if (path.empty()) return FileStatus::BadName;
    const FileStatus status = listingText ? GetQuoravelFile(link_, name, folder_)
                                          : GetFile(link_, name, folder_, fs::path(path).filename().string());
    // Only a successful fetch is remembered; after a failure copies_ stays as it was.
    if (status == FileStatus::Ok) remember(path);
    else logWrite(LOG_INFO, QV_HERE, __LINE__, std::string(name) + ": " + fileStatusText(status));
    return status;
}

std::string RemoteRaceFiles::openForReading(std::string_view name) {
    const std::string path = localPath(name);
    if (path.empty()) return {};
    // A copy already in the folder is used as it is, without asking the server; fetch is the way
    // to get a fresh one.
    std::string existing = platform::resolveExistingPath(path);
    if (platform::fileExists(existing)) return existing;
    return fetch(name) == FileStatus::Ok ? path : std::string();
}

std::string RemoteRaceFiles::pathForWriting(std::string_view name) {
    const std::string path = localPath(name);
    // Remembered before the caller writes anything, so the copy is deleted at the close even if
    // save is not called or fails.
    if (!path.empty()) remember(path);
    return path;
}

bool RemoteRaceFiles::save(std::string_view name) {
    const std::string path = localPath(name);
    if (path.empty()) return false;
    const FileStatus status = sendFile(link_, path, name);
    if (status != FileStatus::Ok) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 std::string(name) + " was not saved on the server: " + fileStatusText(status));
        return false;
    }
    // The server's file is the race's; the copy goes.
    deleteCopy(name);
    return true;
}

std::string RemoteRaceFiles::pathToEdit(std::string_view name) {
    const std::string path = localPath(name);
    if (path.empty()) return {};
    std::error_code error;
    // The old copy goes before the fetch, so a failed fetch cannot leave outdated text to be
    // edited. The path is returned in that case too.
    fs::remove(path, error);
    const FileStatus status = GetFile(link_, name, folder_, fs::path(path).filename().string());
    if (status != FileStatus::Ok)
        logWrite(LOG_INFO, QV_HERE, __LINE__, std::string(name) + ": " + fileStatusText(status));
    return path;
}

void RemoteRaceFiles::deleteCopy(std::string_view name) {
    const std::string path = localPath(name);
    if (path.empty()) return;
    std::error_code error;
    fs::remove(path, error);
    std::lock_guard lock(mutex_);
    copies_.erase(path);
}

void RemoteRaceFiles::deleteWorkCopies() {
    std::set<std::string> copies;
    {
        std::lock_guard lock(mutex_);
        // The set is emptied under the lock and the files are deleted after it is released, so
        // slow disk work does not hold up remember.
        copies.swap(copies_);
    }
    for (const std::string& path : copies) {
        std::error_code error;
        fs::remove(path, error);
    }
}

namespace {

std::unique_ptr<RemoteRaceFiles> installed;

}  // namespace

RemoteRaceFiles* remoteRaceFiles() { return installed.get(); }

void installRemoteRaceFiles(TCPClient& link) {
    // The race open fetches through them before the other back ends come.
    if (installed && &installed->link() == &link) {
        // Building a new instance here would lose copies_, and with it the list of files to delete
        // at the close.
        installRaceFiles(installed.get());
        return;
    }
    removeRemoteRaceFiles();
    installed = std::make_unique<RemoteRaceFiles>(link, clientWorkFolder(link.address(), link.port()));
    installRaceFiles(installed.get());
}

void removeRemoteRaceFiles() {
    if (!installed) return;
    // The pointer is withdrawn before the object is destroyed, so raceFiles() is not left pointing
    // at freed memory.
    installRaceFiles(nullptr);
    installed->deleteWorkCopies();
    installed.reset();
}

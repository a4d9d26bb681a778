#include "server/upload_space.h"

#include "core/app_globals.h"
#include "platform/file_access.h"
#include "racedb/written_files.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The record of the files workstations' listing runs wrote, in the race folder and in the
// Common folder (hidden: never served).
constexpr const char* kRunOutputsRecord = ".workstation_outputs";

int64_t charge(int64_t size) { return std::max<int64_t>((size + UploadSpace::kBlock - 1) / UploadSpace::kBlock, 1) * UploadSpace::kBlock; }

std::string megabytes(int64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

std::string commonFolder() { return (fs::path(homePath.empty() ? "." : homePath) / "Common").string(); }

// Where a file noted in a record of the folder is.
std::string notedPath(const std::string& folder, const std::string& inside) {
    return (fs::path(folder) / inside).lexically_normal().string();
}

// The same for a real path, when it lies inside one of the folders.
std::optional<std::string> notedPathOf(const std::string& path, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders)
        if (std::optional<fs::path> inside = platform::realPathInside(folder, path))
            return notedPath(folder, inside->generic_string());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UploadSpace::reserve(const std::string& folder, const std::set<std::string>& excluded,
                                                int64_t amount, int64_t total) {
    std::lock_guard lock(mutex_);
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0) {
        const int64_t free = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
        if (free - pending_ - amount < kDiskReserve)
            return "the race folder's disk is nearly full (" + megabytes(free) + " free)";
    }
    const std::string common = commonFolder();
    std::set<std::string> left;
    for (const std::string& path : excluded)
        if (std::optional<std::string> noted = notedPathOf(path, {folder, common})) left.insert(*noted);
    int64_t used = 0;
    const std::pair<std::string, const char*> records[] = {
        {folder, kUploadsRecord}, {folder, kRunOutputsRecord}, {common, kRunOutputsRecord}};
    for (const auto& [place, record] : records)
        for (const WrittenFile& f : WrittenFiles(place, record).current())
            if (!left.count(notedPath(place, f.inside))) used += charge(static_cast<int64_t>(f.size));
    if (used + pending_ + amount > total)
        return "the workstations' files would take more than " + megabytes(total) + " (" + megabytes(used) +
               " taken)";
    pending_ += amount;
    return std::nullopt;
}

std::optional<std::string> UploadSpace::take(const std::string& folder, const std::string& path, int64_t size,
                                             int64_t total) {
    return reserve(folder, {path}, charge(size), total);
}

void UploadSpace::done(const std::string& folder, const std::string& path, int64_t size, bool written) {
    {
        std::lock_guard lock(mutex_);
        pending_ -= charge(size);
    }
    if (written) (void)WrittenFiles(folder, kUploadsRecord).note({path});
}

std::optional<std::string> UploadSpace::takeForRun(const std::string& folder, const std::set<std::string>& replaced,
                                                   int64_t bytes, int64_t total) {
    return reserve(folder, replaced, bytes, total);
}

void UploadSpace::runDone(const std::string& folder, const std::vector<std::string>& written, int64_t bytes) {
    // Noted first, so that the files count before the room they took is given back.
    for (const std::string& place : {folder, commonFolder()}) {
        std::vector<std::string> inside;
        for (const std::string& path : written)
            if (platform::realPathInside(place, path)) inside.push_back(path);
        if (!inside.empty()) (void)WrittenFiles(place, kRunOutputsRecord).note(inside);
    }
    std::lock_guard lock(mutex_);
    pending_ -= bytes;
}

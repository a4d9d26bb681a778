#include "server/upload_space.h"

#include "platform/file_access.h"
#include "racedb/written_files.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace {

int64_t charge(int64_t size) { return std::max<int64_t>((size + UploadSpace::kBlock - 1) / UploadSpace::kBlock, 1) * UploadSpace::kBlock; }

std::string megabytes(int64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

}  // namespace

std::optional<std::string> UploadSpace::take(const std::string& folder, const std::string& path, int64_t size,
                                             int64_t total) {
    std::lock_guard lock(mutex_);
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0) {
        const int64_t free = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
        if (free - pending_ - size < kDiskReserve)
            return "the race folder's disk is nearly full (" + megabytes(free) + " free)";
    }
    const std::optional<std::filesystem::path> inside = platform::realPathInside(folder, path);
    int64_t used = 0;
    for (const WrittenFile& f : WrittenFiles(folder, kUploadsRecord).current())
        if (!inside || f.inside != inside->generic_string()) used += charge(static_cast<int64_t>(f.size));
    if (used + pending_ + charge(size) > total)
        return "the race's uploads would take more than " + megabytes(total) + " (" + megabytes(used) +
               " taken)";
    pending_ += charge(size);
    return std::nullopt;
}

void UploadSpace::done(const std::string& folder, const std::string& path, int64_t size, bool written) {
    {
        std::lock_guard lock(mutex_);
        pending_ -= charge(size);
    }
    if (written) (void)WrittenFiles(folder, kUploadsRecord).note({path});
}

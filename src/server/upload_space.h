#pragma once
// What workstations' uploads may take of the race folder's disk: all the files they wrote
// that are still as they left them (racedb/written_files.h), each counted as at least one
// block, at most "Server upload total" bytes together; and never the last kDiskReserve bytes
// of the disk, which the race's saves and journal need. Uploads at once each take their room
// until they end.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class UploadSpace {
public:
    static constexpr int64_t kDiskReserve = 32LL * 1024 * 1024;
    static constexpr int64_t kBlock = 4096;

    // Takes room for an upload of `size` bytes to the file at `path` (its real path inside the
    // folder), with `total` bytes for all uploads; why it is refused otherwise.
    std::optional<std::string> take(const std::string& folder, const std::string& path, int64_t size, int64_t total);
    // The upload has ended: its room is given back, and a file that was written is noted.
    void done(const std::string& folder, const std::string& path, int64_t size, bool written);

private:
    std::mutex mutex_;
    int64_t pending_ = 0;
};

#pragma once
// What workstations may take of the disk: all the files they sent and their listing runs
// wrote that are still as they left them (racedb/written_files.h: in the race folder, and the
// Common folder of shared listings), each counted as at least one block, at most "Server
// upload total" bytes together; and never the last kDiskReserve bytes of the race folder's
// disk, which the race's saves and journal need. Uploads and runs under way each take their
// room until they end.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class UploadSpace {
public:
    static constexpr int64_t kDiskReserve = 32LL * 1024 * 1024;
    static constexpr int64_t kBlock = 4096;

    // Takes room for an upload of `size` bytes to the file at `path` (its real path inside the
    // folder), with `total` bytes for all uploads; why it is refused otherwise.
    std::optional<std::string> take(const std::string& folder, const std::string& path, int64_t size, int64_t total);
    // The upload has ended: its room is given back, and a file that was written is noted.
    void done(const std::string& folder, const std::string& path, int64_t size, bool written);

    // Takes `bytes` more for a workstation's listing run writing beside the race folder; the
    // files at the paths in `replaced` (which the run replaces) count no more. Why it is
    // refused otherwise.
    std::optional<std::string> takeForRun(const std::string& folder, const std::set<std::string>& replaced,
                                          int64_t bytes, int64_t total);
    // The run has ended: the files it wrote whole are noted, then its room is given back.
    void runDone(const std::string& folder, const std::vector<std::string>& written, int64_t bytes);

private:
    // Takes `amount` for work beside the folder; the files at the excluded paths count no more.
    std::optional<std::string> reserve(const std::string& folder, const std::set<std::string>& excluded,
                                       int64_t amount, int64_t total);

    std::mutex mutex_;
    int64_t pending_ = 0;
};

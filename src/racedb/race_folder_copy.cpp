#include "racedb/race_folder_copy.h"

#include "core/race_paths.h"
#include "racedb/database_lock.h"

namespace fs = std::filesystem;

RaceFolderCopy copyRaceFolder(const fs::path& target, std::string& failedName) {
    std::lock_guard lock(globalLock);
    std::error_code ec;
    fs::directory_iterator entries(raceFolder, ec);
    if (ec) return RaceFolderCopy::Unreadable;
    const std::string lockFile = raceName + ".lock";
    for (const fs::directory_entry& entry : entries) {
        if (!entry.is_regular_file(ec)) continue;
        std::string name = entry.path().filename().string();
        if (name == lockFile) continue;
        if (!fs::copy_file(entry.path(), target / name, fs::copy_options::overwrite_existing, ec)) {
            failedName = name;
            return RaceFolderCopy::FileFailed;
        }
    }
    return RaceFolderCopy::Ok;
}

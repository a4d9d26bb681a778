#pragma once
// The open race's folder copied into another folder (the race saved under a new folder):
// every file but the race's lock file, under the database lock, so that a record write never
// leaves the copy of the data file half made.

#include <filesystem>
#include <string>

enum class RaceFolderCopy {
    Ok,
    Unreadable,  // the race folder could not be listed
    FileFailed,  // a file could not be copied; its name is given
};

[[nodiscard]] RaceFolderCopy copyRaceFolder(const std::filesystem::path& target, std::string& failedName);

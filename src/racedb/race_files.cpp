#include "racedb/race_files.h"

#include "core/race_paths.h"
#include "platform/file_access.h"

#include <atomic>

namespace {

std::atomic<RaceFiles*> installed{nullptr};

}  // namespace

bool isRaceFileName(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return name.find('\0') == std::string_view::npos;
}

std::string LocalRaceFiles::openForReading(std::string_view name) {
    if (raceFolder.empty() || !isRaceFileName(name)) return {};
    std::string path = platform::resolveExistingPath(raceFolder + std::string(name));
    return platform::fileExists(path) ? path : std::string();
}

std::string LocalRaceFiles::pathForWriting(std::string_view name) {
    if (raceFolder.empty() || !isRaceFileName(name)) return {};
    return platform::resolveExistingPath(raceFolder + std::string(name));
}

bool LocalRaceFiles::save(std::string_view name) { return !raceFolder.empty() && isRaceFileName(name); }

RaceFiles& raceFiles() {
    static LocalRaceFiles local;
    RaceFiles* files = installed.load();
    return files ? *files : local;
}

void installRaceFiles(RaceFiles* files) { installed = files; }

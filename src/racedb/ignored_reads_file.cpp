#include "racedb/ignored_reads_file.h"

#include "core/race_paths.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex fileMutex;

}  // namespace

void appendIgnoredRead(const std::string& bib, const std::string& chip, const std::string& event,
                       const std::string& reason, const std::string& raw) {
    if (raceFolder.empty()) return;
    std::lock_guard lock(fileMutex);
    if (FILE* file = std::fopen((raceFolder + "IgnoredRawChipReads.txt").c_str(), "a")) {
        std::fprintf(file, "Bib: %s | chip: %s | event: %s | reason: %s | raw data: %s\n", bib.c_str(), chip.c_str(),
                     event.c_str(), reason.c_str(), raw.c_str());
        std::fclose(file);
    }
}

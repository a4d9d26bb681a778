/*
 * Answers questions about a listing file by scanning its lines in lower case, and reads the race
 * list from which a sub-event is chosen. A race picked from pellmarkResultsRaces goes to choose,
 * which stores its number in one object shared by the whole program. A file that cannot be opened
 * has no lines, so each test on it is false.
 */
#include "listing/pellmark_sub_events.h"

#include "core/json_files.h"
#include "core/json_number.h"
#include "core/numbers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace {

// Drops the carriage return of Windows line ends and lower-cases the text, so the callers must
// search for lower-case words.
std::vector<std::string> lowerLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
        lines.push_back(std::move(line));
    }
    return lines;
}

// Keeps the final slash so that a file name can be added directly: "a/b/list.txt" gives "a/b/". A
// bare name gives an empty string, which leaves the added name relative.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// The three signs may stand on different lines and in any order.
bool isPellmarkMarkedReport(const std::string& path) {
    bool report = false, pellmark = false, marker = false;
    for (const std::string& line : lowerLines(path)) {
        report = report || line.find("external report to ") != std::string::npos;
        pellmark = pellmark || line.find("pellmark") != std::string::npos;
        marker = marker || hasNumberMarker(line);
    }
    return report && pellmark && marker;
}

bool headerHasNumberMarker(const std::string& path) {
    for (const std::string& line : lowerLines(path)) {
        if (line.rfind(".end of header", 0) == 0) return false;
        if (hasNumberMarker(line)) return true;
        size_t module = line.find(".qvm");
        if (module == std::string::npos) continue;
        // The module's name is everything from the start of the line through ".qvm", looked for in
        // the folder of the listing. Modules named inside a module are not followed.
        for (const std::string& inner : lowerLines(folderOf(path) + line.substr(0, module + 4))) {
            if (hasNumberMarker(inner)) return true;
        }
    }
    return false;
}

bool hasUploadBeforeMarker(const std::string& path) {
    for (const std::string& line : lowerLines(path)) {
        // Tested before "upload", so a line that holds both counts as a marker and gives false.
        if (hasNumberMarker(line)) return false;
        if (line.find("upload") != std::string::npos) return true;
    }
    return false;
}

std::vector<PellmarkResultsRace> pellmarkResultsRaces(const std::string& folder) {
    std::vector<PellmarkResultsRace> races;
    Json::Value list = readJson(folder + "PellmarkResultSets.txt");
    if (!list.isObject() || !list["data"].isArray()) return races;
    for (const Json::Value& race : list["data"]) {
        // Entries that are not objects are left out, so the index given to choose must count the
        // races returned here, not the entries in the file. A race without a name or id stays in,
        // with that text empty.
        if (!race.isObject()) continue;
        PellmarkResultsRace r;
        if (race["name"].isString()) r.name = race["name"].asString();
        if (const auto id = jsonNumber<long long>(race["resultsRaceId"])) r.id = std::to_string(*id);
        races.push_back(std::move(r));
    }
    return races;
}

// An index out of range, such as -1, takes the first race, and an empty list changes nothing. An
// empty id is stored as 0. Each call adds to ids, so earlier choices remain until they are cleared
// elsewhere.
void PellmarkSubEvents::choose(const std::vector<PellmarkResultsRace>& races, int chosen) {
    if (races.empty()) return;
    const PellmarkResultsRace& race =
        chosen >= 0 && chosen < static_cast<int>(races.size()) ? races[static_cast<size_t>(chosen)] : races.front();
    last = static_cast<int>(std::strtol(race.id.c_str(), nullptr, 10));
    ids.push_back(last);
}

PellmarkSubEvents& pellmarkSubEvents() {
    static PellmarkSubEvents chosen;
    return chosen;
}

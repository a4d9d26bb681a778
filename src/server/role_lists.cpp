/*
 * Reads and rewrites the per-role listing files, with names turned into paths by roleListPath,
 * which yields an empty path for a role it refuses. A read first gives bringListIn the chance to
 * fetch a file from the old place, then splits the text into names. A write replaces the whole
 * file, so adding one name means reading the list, appending and writing it all back. The only
 * state kept here is the mutex around the bringing in.
 */
#include "server/role_lists.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "server/table_names.h"

#include <filesystem>
#include <mutex>

namespace {

constexpr const char* kFolder = "Roles/";

// Two dots anywhere refuse the name, so "a..b" fails as well as "..", while "a.b" passes. The cast
// to unsigned char keeps bytes above 127, as in UTF-8 names, from counting as control characters
// where char is signed.
bool isFileNamePart(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
    return true;
}

// Files of the race folder that the race itself keeps under "<name>.ini".
bool isRaceOwnIniName(std::string_view name) {
    static constexpr std::string_view kOwn[] = {"events_mapping",         "guntime",
                                                "RunSignUp_fields_mapping", "Pellmark_fields_mapping",
                                                "RunSignUp_placeholder_mapping", "MyLaps_placeholder_mapping"};
    for (std::string_view own : kOwn)
        if (sameTableName(own, name)) return true;
    return sameTableName(name, raceName) || localRaceEvents().byName(std::string(name)) != nullptr;
}

std::mutex movingMutex;

// A list kept where older servers kept it, "<race folder><role>.ini", is brought into the
// lists' folder: moved, or copied when the race keeps a file of its own under that name.
void bringListIn(std::string_view role, const std::string& path) {
    // Held from the look at the target to the end of the move, so that two reads of the same role
    // cannot both find it missing and both try to move the old file.
    std::lock_guard lock(movingMutex);
    std::error_code error;
    // A list already in the folder wins. After a copy the old file is still there, and without
    // this check each read would copy it again over later changes.
    if (std::filesystem::exists(path, error)) return;
    const std::string old = platform::resolveExistingPath(raceFolder + std::string(role) + ".ini");
    if (!std::filesystem::is_regular_file(old, error) || !platform::realPathInside(raceFolder, old)) return;
    // Neither the rename nor the write is relied on to create the folder, so it is made first. A
    // failure here shows up as a failure of the step below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const bool copy = isRaceOwnIniName(role);
    bool done = false;
    if (copy) {
        std::optional<std::string> text = readWholeFile(old);
        done = text && platform::writeFileAtomically(path, *text);
    } else {
        std::filesystem::rename(old, path, error);
        done = !error;
    }
    if (done)
        logWrite(LOG_INFO, QV_HERE, __LINE__,
                 "The listing list of the role \"" + std::string(role) + "\" was " + (copy ? "copied" : "moved") +
                     " from " + old + " to " + path);
    else
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "The listing list of the role \"" + std::string(role) + "\" could not be brought from " + old +
                     " to " + path);
}

}  // namespace

std::string roleListPath(const std::string& folder, std::string_view role) {
    // The folder must end in its separator, because the parts are simply joined: "Spring/" and
    // "Timer" give "Spring/Roles/Timer.ini".
    if (folder.empty() || !isFileNamePart(role)) return {};
    return folder + kFolder + std::string(role) + ".ini";
}

std::string roleListPath(std::string_view role) { return roleListPath(raceFolder, role); }

std::optional<std::vector<std::string>> readRoleList(std::string_view role) {
    std::string path = roleListPath(role);
    if (path.empty()) return std::nullopt;
    bringListIn(role, path);
    std::optional<std::string> text = readWholeFile(path);
    if (!text) return std::nullopt;
    std::vector<std::string> names;
    size_t start = 0;
    // Blank lines are skipped and a last line without a line end still counts: "A\r\n\r\nB" gives
    // A and B. An empty file gives an empty list, which is not the same as nullopt.
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        std::string line = text->substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

bool writeRoleList(std::string_view role, const std::vector<std::string>& names) {
    std::string path = roleListPath(role);
    if (path.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::string text;
    // Empty names are left out, as the reader would skip them anyway. With no names at all an
    // empty file is written, so the role still has a list.
    for (const std::string& n : names)
        if (!n.empty()) text += n + "\r\n";
    return platform::writeFileAtomically(path, text);
}

bool addToRoleList(std::string_view role, const std::string& listingName) {
    std::optional<std::vector<std::string>> list = readRoleList(role);
    // A role without a list is left without one and counts as success; creating a file here would
    // narrow the role from every listing to this single name.
    if (!list || roleListHas(*list, listingName)) return true;
    list->push_back(listingName);
    return writeRoleList(role, *list);
}

std::string listingNameOf(std::string_view fileName) {
    // The folders go first, since they may hold dots too: "v1.2/Results.2.lst" becomes
    // "Results.2.lst" and then "Results". A name without a dot is returned whole.
    size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName = fileName.substr(slash + 1);
    return std::string(fileName.substr(0, fileName.find('.')));
}

bool roleListHas(const std::vector<std::string>& list, std::string_view listingName) {
    for (const std::string& line : list)
        if (sameTableName(line, listingName)) return true;
    return false;
}

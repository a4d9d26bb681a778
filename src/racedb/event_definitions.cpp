#include "racedb/event_definitions.h"

#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/event_log.h"
#include "core/line_list.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/sounds.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/results_store.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

EventHooks& eventHooks() {
    static EventHooks hooks;
    return hooks;
}

EventResults* mapLocationToEvent(const std::string& location, FirstEventAnswer* answer) {
    if (answer) *answer = FirstEventAnswer::NotAsked;
    if (EventResults* byName = findResdefByName(location)) return byName;

    EventHooks& hooks = eventHooks();
    Dictionary* mapping = hooks.locationMapping ? hooks.locationMapping() : nullptr;
    if (mapping) {
        if (std::optional<std::string> mapped = mapping->get(location))
            if (EventResults* e = findResdefByName(*mapped)) return e;
    }

    warningBeep();
    if (!hooks.chooseEvent) return nullptr;
    std::optional<int> chosen = hooks.chooseEvent("Select event you want mapped to \"" + location + "\"");
    if (!chosen) return nullptr;
    EventResults* e = eventList;
    for (int k = *chosen; e && k > 0; --k) e = e->next;
    if (*chosen < 0 || !e) {
        char said =
            yesNoAlertBox("No matching Quoravel event for\nlocation \"%s\".\nWill place data in first event. Okay?",
                          location.c_str());
        if (answer) *answer = said == 'Y' ? FirstEventAnswer::Agreed : FirstEventAnswer::Declined;
        return nullptr;
    }
    DebugLog("location:%s/%s", e->name.c_str(), location.c_str());
    if (mapping) {
        mapping->add(location, e->name);
        mapping->save();
    }
    return e;
}

// ---- Chip-file lists ----

namespace {

std::string chipListPath(const EventResults& event) {
    if (!isSafeEventName(event.name)) return {};
    return raceFolder + event.name + ".INI";
}

// True when the file lies directly in the race folder (links resolved).
bool inRaceFolder(const std::string& file) {
    std::string folderText = raceFolder;
    while (folderText.size() > 1 && folderText.back() == '/') folderText.pop_back();
    if (folderText.empty()) return false;
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(folderText, ec), ec);
    if (ec) return false;
    fs::path parent = fs::weakly_canonical(fs::absolute(file, ec), ec).parent_path();
    return !ec && parent == folder;
}

std::atomic<bool> chipLoadRunning{false};

}  // namespace

void readEventChipFiles(EventResults& event) {
    std::string path = chipListPath(event);
    FILE* file = path.empty() ? nullptr : platform::openFile(path, "r");
    if (!file) return;
    LineListPtr list;
    std::string line;
    while (readLine(line, 80, file)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        size_t equals = line.find('=');
        if (equals == std::string::npos || line.compare(0, equals, "ChipFile") != 0) continue;
        appendLine(list, line.c_str() + equals + 1);
        if (Settings.championChipAutoLoad) event.chipAutoLoad = 1;
    }
    std::fclose(file);
    if (list) event.chipFiles = std::shared_ptr<LineList>(std::move(list));
}

void saveEventChipFiles(EventResults& event) {
    std::string path = chipListPath(event);
    if (path.empty()) return;
    std::string text;
    for (const LineList* n = event.chipFiles.get(); n; n = n->next.get()) text += "ChipFile=" + n->text + "\r\n";
    if (!platform::writeFileAtomically(platform::resolveExistingPath(path), text))
        logWrite(LOG_ERROR, "saveEventChipFiles", __LINE__, "Can't write " + path);
}

bool loadChipFiles(EventResults& event) {
    bool expected = false;
    if (!chipLoadRunning.compare_exchange_strong(expected, true)) return true;
    struct Release {
        ~Release() { chipLoadRunning = false; }
    } release;

    if (!event.chipFiles) return false;
    std::shared_ptr<LineList> files = event.chipFiles;
    EventHooks& hooks = eventHooks();
    for (const LineList* n = files.get(); n; n = n->next.get()) {
        const std::string& name = n->text;
        FILE* file = platform::openFile(name, "r");
        if (!file) {
            if (!Settings.championChipAutoLoad) infoBox("Can't find chip results file: %s", name.c_str());
            continue;
        }
        std::string line;
        while (readLine(line, 512, file)) {
            if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            if (hooks.champchip && hooks.champchip(line, &event)) break;
        }
        std::fclose(file);
        if (!event.chipAutoLoad) continue;
        // Only a chip file of the race folder is the race's to delete.
        std::string actual = platform::resolveExistingPath(name);
        if (inRaceFolder(actual)) {
            std::remove(actual.c_str());
        } else {
            logWrite(LOG_WARNING, "loadChipFiles", __LINE__, "Chip file outside the race folder kept: " + actual);
        }
    }
    return true;
}

// The race's own text files in the main window's text editor: the alternate keys, the entry
// screen's ini, the divisions, the events mapping, the gun times, the merge problems and the
// ignored chip reads. A workstation's are the server's, fetched as they are now (RaceFiles).

#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "platform/file_access.h"
#include "racedb/race_files.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_host.h"
#include "ui/racedb/racedb_commands.h"

#include <string>

namespace {

void cmEditAltKeys(CommandSite& ws) { ws.openEditFile(raceFiles().pathForWriting("KEYS"), false, false); }

void cmEditDivisions(CommandSite& ws) {
    const std::string ini = raceFiles().openForReading("DIVISIONS.INI");
    ws.openEditFile(!ini.empty() ? ini : raceFiles().pathForWriting("DIVISION"), false, false);
}

void cmEditEventsMapping(CommandSite& ws) {
    ws.openEditFile(raceFiles().pathToEdit("events_mapping.ini"), false, true);
}

void cmEditEntriesIni(CommandSite& ws) { ws.openEditFile(raceFiles().pathForWriting(raceName + ".INI"), true, true); }

// A file the race writes itself, shown when it is there.
void viewRaceFile(CommandSite& ws, const std::string& name) {
    const std::string path = raceFiles().pathToEdit(name);
    if (platform::fileExists(path)) ws.openEditFile(path, false, false);
    else infoBox("%s doesn't exist", name.c_str());
}

void cmViewGuntime(CommandSite& ws) { viewRaceFile(ws, "Guntime.ini"); }

void cmViewMergeProb(CommandSite& ws) { viewRaceFile(ws, "MergeProb.txt"); }

void cmEditIgnoredChips(CommandSite& ws) {
    ws.openEditFile(raceFiles().pathForWriting("IgnoredRawChipReads.txt"), true, false);
}

}  // namespace

void addRaceFileCommands(CommandTable& table) {
    table.add(CM_EDIT_ALT_KEYS, cmEditAltKeys, whileRaceOpen);
    table.add(CM_EDIT_DIVISIONS, cmEditDivisions, whileRaceOpen);
    table.add(CM_EDIT_ENTRIES_INI, cmEditEntriesIni, whileRaceOpen);
    // Enabled while wired, with or without a race.
    table.add(CM_EDIT_IGNORED_CHIPS, cmEditIgnoredChips);
}

void addSharedRaceFileCommands(CommandTable& table, const CommandProfile& profile) {
    table.add(CM_VIEW_MERGE_PROB, cmViewMergeProb, profile.raceOpen);
    // These two have always been enabled while wired, with or without a race.
    table.add(CM_EDIT_EVENTS_MAPPING, cmEditEventsMapping);
    table.add(CM_VIEW_GUNTIME, cmViewGuntime);
}

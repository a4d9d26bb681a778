// The race's own text files in the main window's text editor: the alternate keys, the entry
// screen's ini, the divisions, the events mapping, the gun times, the merge problems and the
// ignored chip reads.

#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "racedb/race_files.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/racedb/racedb_commands.h"

namespace {

void cmEditAltKeys(CommandSite& ws) { ws.openEditFile(raceFiles().pathForWriting("KEYS"), false, false); }

void cmEditDivisions(CommandSite& ws) {
    const std::string ini = raceFiles().openForReading("DIVISIONS.INI");
    ws.openEditFile(!ini.empty() ? ini : raceFiles().pathForWriting("DIVISION"), false, false);
}

void cmEditEventsMapping(CommandSite& ws) {
    ws.openEditFile(raceFiles().pathForWriting("events_mapping.ini"), false, true);
}

void cmEditEntriesIni(CommandSite& ws) { ws.openEditFile(raceFiles().pathForWriting(raceName + ".INI"), true, true); }

void cmViewGuntime(CommandSite& ws) {
    const std::string path = raceFiles().openForReading("Guntime.ini");
    if (!path.empty()) ws.openEditFile(path, false, false);
    else infoBox("Guntime.ini doesn't exist");
}

void cmViewMergeProb(CommandSite& ws) {
    const std::string path = raceFiles().openForReading("MergeProb.txt");
    if (!path.empty()) ws.openEditFile(path, false, false);
    else infoBox("MergeProb.txt doesn't exist");
}

void cmEditIgnoredChips(CommandSite& ws) {
    ws.openEditFile(raceFiles().pathForWriting("IgnoredRawChipReads.txt"), true, false);
}

}  // namespace

void addRaceFileCommands(CommandTable& table) {
    table.add(CM_EDIT_ALT_KEYS, cmEditAltKeys, whileRaceOpen);
    table.add(CM_EDIT_DIVISIONS, cmEditDivisions, whileRaceOpen);
    table.add(CM_EDIT_ENTRIES_INI, cmEditEntriesIni, whileRaceOpen);
    table.add(CM_VIEW_MERGE_PROB, cmViewMergeProb, whileRaceOpen);
    // These three have always been enabled while wired, with or without a race.
    table.add(CM_EDIT_EVENTS_MAPPING, cmEditEventsMapping);
    table.add(CM_VIEW_GUNTIME, cmViewGuntime);
    table.add(CM_EDIT_IGNORED_CHIPS, cmEditIgnoredChips);
}

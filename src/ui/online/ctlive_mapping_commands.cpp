// ChronoTrack Live > Field-Column mapping: every column of the chosen event tied to a field.

#include "core/message_boxes.h"
#include "core/text_files.h"
#include "online/downloads/ctlive_mapping.h"
#include "platform/atomic_file.h"
#include "racedb/race_database.h"
#include "racedb/race_files.h"
#include "ui/online/ctlive_window_support.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

// Ties the stored columns of the chosen event to fields of the main form. The command reads and
// parses the columns file, then lets a CTLiveMapping work through the columns with the shared
// field question. If build() reports answers, they are saved and the command ends. If it succeeds
// without any, the user may start over, which empties both mapping files.
static void cmCTLiveFieldMapping(CommandSite&) {
    const std::string path = raceFiles().openForReading(kCTLiveColumnsFile);
    if (path.empty()) {
        infoBox("Before doing mapping, you must select an event");
        return;
    }
    std::vector<CTLiveColumn> columns;
    if (!readCTLiveColumns(readWholeFile(path).value_or(""), columns)) {
        infoBox("Problem parsing %s file", path.c_str());
        return;
    }
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    // The question keeps a reference to this flag, so it must be declared before mapping and
    // outlive it. Nothing in this command sets it.
    std::atomic<bool> cancelled{false};
    CTLiveMapping mapping(form, false, columns, ctLiveFieldQuestion(form, cancelled));
    bool answered = false;
    if (!mapping.build(columns, answered)) return;
    if (answered) {
        if (!mapping.save()) infoBox("Problem saving the mapping files");
        return;
    }
    if (yesNoBox("Mapping okay. Want to start over?") != 'Y') return;
    // Each file must pass three steps in order: a path, an empty write, then raceFiles().save. The
    // first failure ends the loop with a box.
    for (const char* name : {kCTLiveFieldsMapping, kCTLiveCustomMapping}) {
        const std::string target = raceFiles().pathForWriting(name);
        if (target.empty() || !platform::writeFileAtomically(target, "") || !raceFiles().save(name)) {
            infoBox("Problem saving the mapping files");
            return;
        }
    }
    infoBox("Mapping initialized. Go to\nTools/ChronoTrack Live/Field-Column Mapping");
}

void addCtliveMappingCommands(CommandTable& table) {
    table.add(CM_CT_LIVE_FIELD_MAPPING, cmCTLiveFieldMapping, whileRaceOpen);
}

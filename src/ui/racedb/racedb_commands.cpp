#include "ui/racedb/racedb_commands.h"

void addRaceDatabaseCommands(CommandTable& table) {
    addRecordWindowCommands(table);
    addRaceFileCommands(table);
    addDatabaseCommands(table);
    addRaceSetupCommands(table);
}

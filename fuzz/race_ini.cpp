// The race's rules file <race>.INI: its keywords (LOOK UP, MASTER DATABASE ...) as the race
// opens, its update rules loaded, and the rules applied to a record.

#include "fuzz_support.h"

#include "core/ui_host.h"
#include "racedb/entry_rules.h"
#include "racedb/update_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write("RACE.INI", qvfuzz::textOf(data, size));
    if (!race.open()) return 0;
    get_enter_edit();
    update_entry(race.db(), 3, false);
    flush_eelist();
    return 0;
}

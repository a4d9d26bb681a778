// The race's form file <race>.frm: read, written back, and a race opened over it.

#include "fuzz_support.h"

#include "racedb/field_def.h"
#include "racedb/form_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write("RACE.frm", qvfuzz::textOf(data, size));
    if (FormPtr form{readFormFile(race.path("RACE.frm"))}) writeFormFile(race.path("COPY.frm"), form.get());
    race.open();
    return 0;
}

// The race folder's records of the files listing runs and workstations' uploads wrote, as the
// server reads them before a workstation's run or upload: each line's size, time and name, and
// whether a file of the folder is the one noted.

#include "fuzz_support.h"

#include "racedb/written_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write(kListingOutputsRecord, qvfuzz::textOf(data, size));
    race.write("results.txt", "1,101\r\n");
    WrittenFiles record(race.folder(), kListingOutputsRecord);
    (void)record.wroteIt(race.path("results.txt"));
    (void)record.current();
    (void)parseWrittenFiles(qvfuzz::textOf(data, size));
    return 0;
}

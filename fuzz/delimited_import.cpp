// Delimited import of entrants: the header line names the fields, each further line is a
// record. The first byte's low bit asks for replacing records by bib.

#include "fuzz_support.h"

#include "racedb/delimited_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.write("import.csv", qvfuzz::textOf(data + 1, size - 1));
    importDelimitedFile(race.path("import.csv"), data[0] & 1);
    return 0;
}

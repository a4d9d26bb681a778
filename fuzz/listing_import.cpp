// A listing's IMPORT of a delimited file: a listing run on the race reads the input as the
// file it names. The first byte chooses the listing: its low bit IMPORT REPLACE (the
// database's own import) over IMPORT, the next two the delimiter (comma, tab, semicolon,
// bar), and the next one whether the listing names its columns with FIELD statements
// instead of the file's first line.

#include "fuzz_support.h"

#include "listing/run_listing_file.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.write("import.csv", qvfuzz::textOf(data + 1, size - 1));
    const char* const delimiters[] = {",", "TAB", ";", "|"};
    std::string listing = std::string(data[0] & 1 ? "IMPORT REPLACE      " : "IMPORT              ") + "import.csv\n";
    listing += std::string("IMPORT DELIMITER    ") + delimiters[(data[0] >> 1) & 3] + "\n";
    if (data[0] & 8) listing += "FIELD               Bib\nFIELD               Name\nFIELD               Age\n";
    race.write("IMPORT.lst", listing);
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(race.folder());
    {
        RunListingFile runner(nullptr, &race.db(), nullptr, "IMPORT.lst", false, false, false);
        runner.RunFile();
    }
    std::filesystem::current_path(here);
    return 0;
}

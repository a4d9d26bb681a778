// Files the results editor imports: the bytes are split into lines of each kind and every
// line is read as a number, a time and a bib with a time.

#include "fuzz_support.h"

#include "racedb/results_editor_import.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(qvfuzz::textOf(data, size));
    for (size_t limit : {kImportNumbersLineLimit, kImportTimesLineLimit, kImportBothLineLimit}) {
        for (const std::string& line : importLines(bytes, limit)) {
            if (line.size() > limit) std::abort();
            if (auto bib = importNumberLine(line); bib && (bib->empty() || bib->size() > limit)) std::abort();
            importTimeLine(line);
            if (auto both = importBothLine(line); both && both->first.empty()) std::abort();
        }
    }
    return 0;
}

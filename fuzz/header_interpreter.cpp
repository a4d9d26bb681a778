// The header interpreter over the lines of a listing file, for a local run on the race: every
// statement read into the listing's definition. The listing is not run (a run's outputs
// reach printers, mail and other hosts).

#include "fuzz_support.h"

#include "core/line_list.h"
#include "listing/header_interpreter.h"
#include "listing/listing_def.h"
#include "listing/listing_runner.h"

#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = qvfuzz::textOf(data, size);
    // SLEEP waits as long as the listing asks.
    for (size_t i = 0; i + 5 <= text.size(); ++i)
        if (strncasecmp(text.data() + i, "SLEEP", 5) == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    LineListBuilder lines;
    int number = 0;
    for (std::string& line : qvfuzz::linesOf(text)) lines.append(std::move(line), ++number);
    ListingRunner runner(nullptr, &race.db());
    ListingDef def;
    HeaderInterpreter interpreter(runner, def, race.path("fuzz.lst"), lines.head.get());
    interpreter.readStatements();
    interpreter.finish();
    return 0;
}

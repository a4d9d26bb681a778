// A download's field-mapping file of the race folder, looked up and stored through over the
// fuzz race's form.

#include "fuzz_support.h"

#include "online/field_mapping.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    qvfuzz::Race race;
    if (!race.open()) return 0;
    const std::string_view text = qvfuzz::textOf(data, size);
    race.write("map.ini", text);
    FieldMapping mapping(race.db().form, race.path("map.ini"), 14, [](const std::string&) {
        return ImportFieldChoice{ImportFieldChoice::Kind::IgnoreAll, nullptr};
    });
    std::string image(static_cast<size_t>(recordLength(race.db().form)), ' ');
    for (const std::string& line : qvfuzz::linesOf(text)) {
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        mapping.store(name, equals == std::string::npos ? line : line.substr(equals + 1), image);
        (void)mapping.find(name, "participant_id");
    }
    (void)mapping.save();
    return 0;
}

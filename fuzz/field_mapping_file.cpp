// A download's field-mapping file of the race folder, looked up and stored through over the
// fuzz race's form. The first byte chooses the registration system (its low five bits), and
// with its top bit the race's Name field holds a date, as a validation file's DATE makes it:
// each system's date order and Pellmark's digit sexes are reached.

#include "fuzz_support.h"

#include "online/downloads/field_mapping.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int regSystem = data[0] & 0x1F;
    const bool nameIsDate = (data[0] & 0x80) != 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    const std::string_view text = qvfuzz::textOf(data + 1, size - 1);
    race.write("map.ini", text);
    for (FieldDef* f = race.db().form; f; f = f->next)
        if (nameIsDate && isDataField(f) && f->name && std::strcmp(f->name, "Name") == 0) f->isDate = 1;
    FieldMapping mapping(race.db().form, race.path("map.ini"), regSystem, [](const std::string&) {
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

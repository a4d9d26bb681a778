// The race's id file as the server reads it back from the race folder: any text is an id or
// none; the identity made from it is always 32 lower-case hexadecimal digits, and the file is
// an id afterwards.

#include "fuzz_support.h"

#include "core/protocol/logon_replies.h"
#include "racedb/race_identity.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = qvfuzz::textOf(data, size);
    if (std::optional<std::string> id = parseRaceIdFile(text))
        if (!protocol::isRaceIdentity(*id)) std::abort();
    qvfuzz::Race race;
    race.write("RACE.raceid", text);
    if (!race.open()) return 0;
    const std::string identity = openRaceIdentity();
    if (!protocol::isRaceIdentity(identity)) std::abort();
    std::ifstream kept(race.path("RACE.raceid"), std::ios::binary);
    std::stringstream bytes;
    bytes << kept.rdbuf();
    if (!parseRaceIdFile(bytes.str())) std::abort();
    return 0;
}

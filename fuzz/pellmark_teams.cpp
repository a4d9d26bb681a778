// A page of Pellmark teams or team types.

#include "fuzz_support.h"

#include "online/downloads/pellmark_teams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    PellmarkTable teams, types;
    (void)readPellmarkTeamPage(text, "teamId", teams);
    (void)readPellmarkTeamPage(text, "teamTypeId", types);
    return 0;
}

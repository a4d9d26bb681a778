// The race's online profile files: "race.ini" (read as a race opens) and a service's state
// file. The first byte chooses the service's RegSystem code (0 to 22; the profile is read
// for every input); the rest is the file.

#include "fuzz_support.h"

#include "online/online_profile.h"
#include "online/downloads/service_init_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    if (size == 0) return 0;
    const int code = data[0] % 23;
    const std::string_view text = qvfuzz::textOf(data + 1, size - 1);
    qvfuzz::Race race;
    race.write("race.ini", text);
    if (!race.open()) return 0;
    loadRaceProfile(true);
    clearRaceProfile();
    if (*initDataFileName(code)) {
        race.write(initDataFileName(code), text);
        ServiceInitData state;
        std::vector<InitDataEvent> events(3);
        readInitData(code, state, events);
    }
    return 0;
}

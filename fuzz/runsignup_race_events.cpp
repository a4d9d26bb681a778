// The race file saved from RunSignUp's race reply (RunSignUpRace.txt): the events a
// participant can be moved to.

#include "fuzz_support.h"

#include "online/clients/runsignup_race_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write("RunSignUpRace.txt", qvfuzz::textOf(data, size));
    (void)readRunSignUpRaceEvents();
    return 0;
}

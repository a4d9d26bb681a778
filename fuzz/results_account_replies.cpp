// The results service's credits reply and the race file that names the chosen race.

#include "fuzz_support.h"

#include "online/clients/results_service_account.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    (void)creditsText(text);
    (void)chosenResultsRace(text);
    return 0;
}

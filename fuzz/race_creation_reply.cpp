// RunSignUp's reply to a race created or changed, and the saved race's event ids.

#include "fuzz_support.h"

#include "core/json_text.h"
#include "online/clients/results_service_race_creation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    (void)readRaceCreationReply(text);
    Json::Value file;
    if (parseJson(text, file)) (void)savedEventIds(file);
    return 0;
}

// RunSignUp's reply to a race created or changed, and the saved race's event ids.

#include "fuzz_support.h"

#include "online/results_service_race_creation.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    (void)readRaceCreationReply(text);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value file;
    std::string errors;
    if (reader->parse(text.data(), text.data() + text.size(), &file, &errors)) (void)savedEventIds(file);
    return 0;
}

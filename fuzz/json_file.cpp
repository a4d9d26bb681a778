// JSON files the program reads (online-service replies, the race profile), through the
// Windows-1252 pre-pass, and JSON reply texts in their string form; written back.

#include "fuzz_support.h"

#include "core/json_files.h"
#include "core/json_text.h"

#include <json/json.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write("reply.json", qvfuzz::textOf(data, size));
    Json::Value value = readJson(race.path("reply.json"));
    if (!value.isNull()) writeJson(race.path("copy.json"), value);
    Json::Value reply;
    (void)parseJsonString(qvfuzz::textOf(data, size), reply);
    return 0;
}

// A CSV page of ZapEvent's registrations split into records and fields.

#include "fuzz_support.h"

#include "online/downloads/zapevent_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    size_t fields = 0;
    for (const auto& row : csvRecords(qvfuzz::textOf(data, size))) fields += row.size();
    return fields == static_cast<size_t>(-1);
}

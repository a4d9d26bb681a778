#include "racedb/place_tags.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<uint32_t> placeSerials{0};
thread_local const ReadStoring* readStoring = nullptr;

std::mutex placedReadsMutex;
std::vector<bool> placedReads;  // by serial

}  // namespace

uint32_t nextPlaceSerial() {
    uint32_t serial = placeSerials.fetch_add(1, std::memory_order_relaxed) + 1;
    // The tag keeps 30 bits: past them the count starts again at 1.
    while ((serial & 0x3FFFFFFFu) == 0) serial = placeSerials.fetch_add(1, std::memory_order_relaxed) + 1;
    return serial & 0x3FFFFFFFu;
}

ReadStoring::ReadStoring(uint32_t serial) : serial_(serial != 0 ? serial : nextPlaceSerial()), outer_(readStoring) {
    readStoring = this;
}

ReadStoring::~ReadStoring() { readStoring = outer_; }

std::optional<uint32_t> readBeingStored() {
    if (!readStoring) return std::nullopt;
    return readStoring->serial();
}

void notePlacedRead(uint32_t serial) {
    std::lock_guard lock(placedReadsMutex);
    if (placedReads.size() <= serial) placedReads.resize(std::max<size_t>(serial + 1, placedReads.size() * 2), false);
    placedReads[serial] = true;
}

bool readWasPlaced(uint32_t serial) {
    std::lock_guard lock(placedReadsMutex);
    return serial < placedReads.size() && placedReads[serial];
}

/*
 * Keeps a tally of the bytes one run has taken from the shared upload space, and on destruction
 * returns that tally together with the files the run wrote.
 */
#include "server/listing_run_room.h"

ListingRunRoom::ListingRunRoom(UploadSpace& space, std::string folder, int64_t total)
    : space_(space), folder_(std::move(folder)), total_(total) {}

ListingRunRoom::~ListingRunRoom() { space_.runDone(folder_, written_, taken_); }

// Takes one block and returns it at once, so asking reserves nothing.
std::optional<std::string> ListingRunRoom::full() {
    std::optional<std::string> why = space_.takeForRun(folder_, {}, UploadSpace::kBlock, total_);
    if (!why) space_.runDone(folder_, {}, UploadSpace::kBlock);
    return why;
}

std::optional<std::string> ListingRunRoom::take(int64_t bytes) {
    std::optional<std::string> why = space_.takeForRun(folder_, replaced_, bytes, total_);
    if (!why) taken_ += bytes;
    return why;
}

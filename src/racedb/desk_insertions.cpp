#include "racedb/desk_insertions.h"

#include "racedb/results_store.h"

#include <atomic>

namespace {

std::atomic<uint64_t> lastDesk{0};
thread_local uint64_t thisDesk = 0;

}  // namespace

DeskOfThread::DeskOfThread() : desk_(++lastDesk), before_(thisDesk) { thisDesk = desk_; }

DeskOfThread::~DeskOfThread() { thisDesk = before_; }

uint64_t deskOfThread() { return thisDesk; }

int endDeskInsertions(uint64_t desk) {
    if (desk == 0) return 0;
    // As the desk's requests do: the race stops its server, whose sessions end here, before it
    // frees the events.
    int taken = 0;
    for (LocalEventResults* e = eventList; e; e = e->next()) taken += e->endInsertionsOf(desk);
    return taken;
}

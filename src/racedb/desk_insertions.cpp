#include "racedb/desk_insertions.h"

#include "racedb/database_lock.h"
#include "racedb/results_store.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<uint64_t> lastDesk{0};
thread_local uint64_t thisDesk = 0;

}  // namespace

DeskOfThread::DeskOfThread() : desk_(++lastDesk), before_(thisDesk) { thisDesk = desk_; }

DeskOfThread::~DeskOfThread() { thisDesk = before_; }

uint64_t deskOfThread() { return thisDesk; }

int endDeskInsertions(uint64_t desk) {
    if (desk == 0) return 0;
    // The events stay while the lock is held: the race frees them under it.
    std::lock_guard lock(globalLock);
    int taken = 0;
    for (LocalEventResults* e = eventList; e; e = e->next()) taken += e->endInsertionsOf(desk);
    return taken;
}

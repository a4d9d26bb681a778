// Lap statistics of a runner in an event: the differences between the runner's consecutive
// reads, visited from the last place to the first. A time of 0 is no read: it forms no lap
// with the reads beside it.

#include "racedb/results_store.h"

#include <algorithm>
#include <climits>
#include <vector>

using Lock = std::lock_guard<EventMutex>;

int LocalEventResults::averageLap(int record) {
    Lock lock(mutex);
    long long sum = 0;
    int reads = 0;
    int later = 0;
    for (int i = list_.finishers(); i >= 1; --i) {
        if (list_.runnerAt(i) != record) continue;
        int t = list_.timeOrZero(i);
        if (reads > 0 && later != 0 && t != 0) sum += static_cast<long long>(later) - t;
        later = t;
        ++reads;
    }
    return reads < 2 ? 0 : static_cast<int>(sum / (reads - 1));
}

int LocalEventResults::fastestLap(int record) {
    Lock lock(mutex);
    long long fastest = LLONG_MAX;
    int reads = 0;
    int later = 0;
    for (int i = list_.finishers(); i >= 1; --i) {
        if (list_.runnerAt(i) != record) continue;
        int t = list_.timeOrZero(i);
        if (reads > 0 && later != 0 && t != 0) fastest = std::min(fastest, static_cast<long long>(later) - t);
        later = t;
        ++reads;
    }
    return reads < 2 || fastest == LLONG_MAX ? 0 : static_cast<int>(fastest);
}

int LocalEventResults::lastLap(int record) {
    Lock lock(mutex);
    int last = 0;
    for (int i = list_.finishers(); i >= 1; --i) {
        if (list_.runnerAt(i) != record) continue;
        if (last == 0) {
            last = i;
            continue;
        }
        if (last > list_.timeCount() || i > list_.timeCount()) return 0;
        return list_.timeAt(last) - list_.timeAt(i);
    }
    return 0;
}

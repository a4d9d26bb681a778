#include "racedb/results_alignment.h"

#include "racedb/results_store.h"

#include <cstdlib>
#include <vector>

namespace {

using Kind = AlignQuestion::Kind;

// Inserts `gap` copies of a time after index `after` (appends past the last time).
void insertTimesAfter(EventResults& event, int after, int gap, int time) {
    for (int i = 0; i < gap; ++i) {
        if (after + 1 > event.getN_times()) event.setTime(time);
        else event.insertTime(after + 1, time);
    }
}

}  // namespace

int autoAlign(EventResults& event, EventResults& select, int start, int tolerance, const AlignAsk& ask) {
    const std::vector<int> selectIndex = select.getSelectIndex();
    const int selectFinishers = select.getN_bibs();
    int lastGood = 0;
    for (int j = start + 1; j <= event.getN_bibs(); ++j) {
        const int record = event.getFin(j);
        const int s =
            record >= 0 && record < static_cast<int>(selectIndex.size()) ? selectIndex[static_cast<size_t>(record)] : 0;
        if (s == 0 || s > selectFinishers) continue;
        const int selectTime = select.getTime(s);
        const long long d = static_cast<long long>(event.getTime(j)) - selectTime;
        if (std::llabs(d) <= tolerance) {
            lastGood = j;
            continue;
        }
        if (lastGood == 0) {
            if (ask({Kind::NoGoodPlaceYet, j + 5, 0, 0, j}) == kAlignSkip) continue;
            return j;
        }
        auto off = [&](int k) { return std::llabs(static_cast<long long>(event.getTime(k)) - selectTime); };
        if (d > 0) {
            int best = j;
            long long prev = d;
            for (int k = j - 1; k >= 1; --k) {
                const long long cur = off(k);
                if (cur < prev) best = k;
                if (cur > prev) break;
                prev = cur;
            }
            const int gap = j - best;
            if (off(best) > tolerance) {
                if (ask({Kind::BadSelectTime, j + 10, 0, 0, j}) == kAlignSkip) continue;
                return best;
            }
            if (gap > 3) {
                if (ask({Kind::SuspiciousLate, j + 10, j, j, j}) == kAlignCancel) return j - 1;
                continue;
            }
            const int time = event.getTime(best);
            if (ask({Kind::InsertTimes, best + 12, best, best, j, gap, time}) == kAlignCancel) return best;
            insertTimesAfter(event, best, gap, time);
            event.changed |= kFinishOrderChanged | kTimesChanged;
            lastGood = j;
        } else {
            int best = j;
            long long prev = -d;
            for (int k = j + 1; k - 1 <= event.getN_times(); ++k) {
                const long long cur = off(k);
                if (cur < prev) best = k;
                if (cur > prev) break;
                prev = cur;
            }
            const int gap = best - j;
            if (gap > 3) {
                if (ask({Kind::SuspiciousEarly, j + 10, j, j, j}) == kAlignCancel) return j - 1;
                continue;
            }
            if (off(best) > tolerance) {
                if (ask({Kind::ExtraWithoutMatch, best + 5, 0, 0, j}) == kAlignSkip) continue;
                return best - 12;
            }
            ++lastGood;
            const int answer = ask({Kind::ExtraTimes, lastGood + 5, lastGood, lastGood + gap - 1, j, gap});
            if (answer == kAlignOk) {
                for (int i = 0; i < gap; ++i) event.deleteTime(lastGood);
                lastGood = j;
            } else if (answer == kAlignInsert) {
                for (int i = 0; i < gap; ++i) {
                    if (lastGood > event.getN_bibs()) event.setFin(0);
                    else event.insertFin(lastGood, 0);
                }
                event.changed |= kFinishOrderChanged;
                lastGood = j;
            } else if (answer == kAlignCancel) {
                return lastGood - 2;
            }
        }
    }
    ask({Kind::Done, event.getN_bibs() + 1 - 22});
    return event.getN_bibs() + 1;
}

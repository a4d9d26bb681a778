#include "racedb/results_alignment.h"

#include "racedb/results_store.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using Kind = AlignQuestion::Kind;
using BlockKind = ResultsStore::BlockKind;

// A place as the question shows it: its runner and its time, none past the lists.
ResultsStore::SeenPlace seenAt(EventResults& event, int place) {
    ResultsStore::SeenPlace seen;
    if (place >= 1 && place <= event.getN_bibs()) seen.record = event.getFin(place);
    if (place >= 1 && place <= event.getN_times()) seen.time = event.getTime(place);
    return seen;
}

// Makes the repair answered to a question, as one change of the event; nullopt when made,
// else the NotMade question that tells why.
std::optional<AlignQuestion> repair(EventResults& event, const AlignQuestion& asked, int answer,
                                    ResultsStore::BlockChange change) {
    const ResultsStore::BlockDone done = event.changeBlock(change);
    if (done.status == ResultsStore::BlockStatus::Ok) return std::nullopt;
    AlignQuestion told = asked;
    told.kind = Kind::NotMade;
    told.change = asked.kind;
    told.answer = answer;
    told.status = done.status;
    told.place = done.place;
    if (done.status == ResultsStore::BlockStatus::SplitsPair && done.place > 0) {
        std::string bib;
        if (event.getBib(done.place, bib)) {
            bib.erase(0, std::min(bib.find_first_not_of(' '), bib.size()));
            while (!bib.empty() && bib.back() == ' ') bib.pop_back();
            told.bib = bib;
        }
    }
    return told;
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
            const AlignQuestion question{Kind::InsertTimes, best + 12, best, best, j, gap, time};
            const ResultsStore::SeenPlace shown = seenAt(event, best);
            const int answer = ask(question);
            if (answer == kAlignCancel) return best;
            ResultsStore::BlockChange change;
            change.kind = BlockKind::InsertTimes;
            change.x = best;
            change.b = gap;
            change.time = time;
            change.seen = std::vector{shown};
            if (const std::optional<AlignQuestion> told = repair(event, question, answer, change)) {
                ask(*told);
                return best;
            }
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
            const int last = lastGood + gap - 1;
            const AlignQuestion question{Kind::ExtraTimes, lastGood + 5, lastGood, last, j, gap};
            const std::vector<ResultsStore::SeenPlace> shown{seenAt(event, lastGood), seenAt(event, last)};
            const int answer = ask(question);
            if (answer == kAlignOk || answer == kAlignInsert) {
                ResultsStore::BlockChange change;
                change.x = lastGood;
                if (answer == kAlignOk) {
                    // The highlighted times go.
                    change.kind = BlockKind::Delete;
                    change.lists = kPlaceTimes;
                    change.a = last;
                    change.seen = shown;
                } else {
                    // As many bandits put in at the first of them.
                    change.kind = BlockKind::InsertRunners;
                    change.b = gap;
                    change.seen = std::vector{shown.front()};
                }
                if (const std::optional<AlignQuestion> told = repair(event, question, answer, change)) {
                    ask(*told);
                    return lastGood - 2;
                }
                if (answer == kAlignInsert) event.changed |= kFinishOrderChanged;
                lastGood = j;
            } else if (answer == kAlignCancel) {
                return lastGood - 2;
            }
        }
    }
    ask({Kind::Done, event.getN_bibs() + 1 - 22});
    return event.getN_bibs() + 1;
}

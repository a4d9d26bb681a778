#pragma once
// Automatic alignment of an event's times with its select event: walks down the finish order
// from a row, compares each finisher's time with the same runner's select time, and at each
// disagreement asks whether to insert missing times, delete extra ones or insert bandits.
// Each repair is one change of the event (ResultsStore::changeBlock), made only while the
// places the question showed hold what they showed; a repair the event does not make is told
// (NotMade) and ends the alignment there, never past it.

#include "racedb/results_store_interface.h"

#include <functional>
#include <string>

struct AlignQuestion {
    enum class Kind {
        NoGoodPlaceYet,     // no good place before this problem: return or skip
        BadSelectTime,      // no earlier time matches the select time
        SuspiciousLate,     // more than three times missing: ignore it
        InsertTimes,        // insert `gap` copies of `time` after the highlighted time
        SuspiciousEarly,    // more than three extra times: skip it
        ExtraWithoutMatch,  // extra times but none matches the select time
        ExtraTimes,         // delete the highlighted times, insert bandits or skip
        Done,               // the end of the event was reached
        NotMade,            // the change answered could not be made: the alignment stops
    };
    Kind kind = Kind::Done;
    int cursor = 0;                     // the row to show (a place; may lie outside the rows)
    int rangeFirst = 0, rangeLast = 0;  // the highlighted times, 0 when none
    int selectPlace = 0;                // the highlighted select row's place, 0 when none
    int gap = 0;                        // times missing or extra
    int time = 0;                       // InsertTimes: the time to insert
    // NotMade (shown only, like Done): the question whose answer it was (`change`, `answer`,
    // with its range, gap and time), why (`status`), and the place that stopped it: the place
    // whose runner and time came from one read (`bib` its bib), or the one that changed.
    Kind change = Kind::Done;
    int answer = 0;
    ResultsStore::BlockStatus status = ResultsStore::BlockStatus::Ok;
    int place = 0;
    std::string bib = {};
};

// The answers of an alignment question.
inline constexpr int kAlignOk = 'O';
inline constexpr int kAlignCancel = 27;
inline constexpr int kAlignInsert = 'I';
inline constexpr int kAlignSkip = 'S';

using AlignAsk = std::function<int(const AlignQuestion&)>;

// Aligns from the place after `start` with the given tolerance in hundredths; returns the
// editor's new cursor row. The Done and NotMade questions are only shown, their answers are
// ignored.
int autoAlign(EventResults& event, EventResults& select, int start, int tolerance, const AlignAsk& ask);

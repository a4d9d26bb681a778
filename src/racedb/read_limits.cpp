#include "racedb/read_limits.h"

#include "racedb/results_database_interface.h"

#include <utility>

using Kind = ResultsStore::ReadKind;

namespace {

thread_local std::optional<ReadRefusal> keptRefusal;
// ReadsPutBack scopes on this thread: a deleted record is held as it was when it was stored.
thread_local int puttingBack = 0;

}  // namespace

std::optional<ReadRefusal> entryRefusal(std::optional<int> record, std::optional<int> time, bool placeholder) {
    if (record && !(placeholder && *record == kPlaceholderEntry)) {
        if (*record < 0) return ReadRefusal{ReadRefusal::Why::Record, "record " + std::to_string(*record) + " is none"};
        // Record 0 is the bandit record of every race.
        if (const ResultsDatabaseView* db = resultsDatabase(); db && *record > 0) {
            if (*record >= db->recordCount())
                return ReadRefusal{ReadRefusal::Why::Record, "the race holds no record " + std::to_string(*record)};
            if (puttingBack == 0 && !db->isRecordInUse(*record))
                return ReadRefusal{ReadRefusal::Why::Record, "record " + std::to_string(*record) + " is deleted"};
        }
    }
    if (time && *time < 0 && !(placeholder && *time == kPlaceholderEntry))
        return ReadRefusal{ReadRefusal::Why::Time, "a negative time (" + std::to_string(*time) + ")"};
    return std::nullopt;
}

std::optional<ReadRefusal> readRefusal(Kind kind, int record, int time) {
    return entryRefusal(kind != Kind::TimeOnly ? std::optional<int>(record) : std::nullopt,
                        kind != Kind::RunnerOnly ? std::optional<int>(time) : std::nullopt, false);
}

int deviceReadRunner(int kind, int record) {
    if (kind == static_cast<int>(Kind::TimeOnly) || record <= 0 || puttingBack > 0) return record;
    const ResultsDatabaseView* db = resultsDatabase();
    if (!db || record >= db->recordCount() || db->isRecordInUse(record)) return record;
    return 0;
}

ReadsPutBack::ReadsPutBack() { ++puttingBack; }

ReadsPutBack::~ReadsPutBack() { --puttingBack; }

std::optional<ReadRefusal> readRefusal(int kind, int record, int time) {
    if (kind < 0 || kind > static_cast<int>(Kind::Placed))
        return ReadRefusal{ReadRefusal::Why::Kind, "no read of kind " + std::to_string(kind)};
    return readRefusal(static_cast<Kind>(kind), record, time);
}

void keepEntryRefusal(const ReadRefusal& refusal) { keptRefusal = refusal; }

std::optional<ReadRefusal> takeEntryRefusal() { return std::exchange(keptRefusal, std::nullopt); }

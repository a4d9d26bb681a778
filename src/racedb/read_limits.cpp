#include "racedb/read_limits.h"

#include "racedb/results_database_interface.h"

using Kind = ResultsStore::ReadKind;

std::optional<ReadRefusal> readRefusal(Kind kind, int record, int time) {
    const bool hasRunner = kind != Kind::TimeOnly;
    const bool hasTime = kind != Kind::RunnerOnly;
    if (hasRunner) {
        if (record < 0) return ReadRefusal{ReadRefusal::Why::Record, "record " + std::to_string(record) + " is none"};
        // Record 0 is the bandit record of every race.
        if (const ResultsDatabaseView* db = resultsDatabase(); db && record > 0 && record >= db->recordCount())
            return ReadRefusal{ReadRefusal::Why::Record, "the race holds no record " + std::to_string(record)};
    }
    if (hasTime && time < 0)
        return ReadRefusal{ReadRefusal::Why::Time, "a negative time (" + std::to_string(time) + ")"};
    return std::nullopt;
}

std::optional<ReadRefusal> readRefusal(int kind, int record, int time) {
    if (kind < 0 || kind > static_cast<int>(Kind::Placed))
        return ReadRefusal{ReadRefusal::Why::Kind, "no read of kind " + std::to_string(kind)};
    return readRefusal(static_cast<Kind>(kind), record, time);
}

#pragma once
// What the race can hold of a device read, from any desk or device: a kind it knows, a runner
// among the race's records (0: none, the bandit record) and a time the result files can hold
// (never negative). Checked before a read is stored; a read outside them is refused with the
// reason, and stays refused however often it is sent.

#include "racedb/results_store_interface.h"

#include <optional>
#include <string>

struct ReadRefusal {
    enum class Why { Kind, Record, Time } why;
    std::string text;
};

// Why the race cannot hold the read, or nothing. The runner is checked against the open
// race's records when a race database is installed.
std::optional<ReadRefusal> readRefusal(ResultsStore::ReadKind kind, int record, int time);
// The same for a read whose kind came as a number.
std::optional<ReadRefusal> readRefusal(int kind, int record, int time);

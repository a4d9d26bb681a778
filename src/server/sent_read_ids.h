#pragma once
// Device reads that workstations send with an id of their own are stored once: a read sent
// again after a lost link (whose answer never arrived) gets the answer of its first store
// and is not stored a second time. The last 100,000 ids are kept.

#include <functional>
#include <optional>
#include <string>

// The longest id a workstation may give.
inline constexpr size_t kSentReadIdLimit = 64;

// Runs `store` unless the read of this id was stored before, whose answer it returns then.
// An empty id is stored every time (workstations that give none). Any thread.
std::optional<int> storeSentReadOnce(const std::string& id, const std::function<std::optional<int>()>& store);

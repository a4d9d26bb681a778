#include "client/core/remote_race_events.h"

#include "client/core/results_requests.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/events_file.h"

#include <algorithm>

namespace {

// The capacity of an event without one of its own.
constexpr int kCapacityAboveRecords = 100;

}  // namespace

bool RemoteRaceEvents::load(const std::string& folder, std::optional<int> records) {
    events_.clear();
    if (!records) records = serverRecordCount(link_);
    if (!records)
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server's record count could not be read");
    const int capacity = std::max(0, records.value_or(0)) + kCapacityAboveRecords;

    // The definitions stay while the pre-events are pointed at the new events.
    const std::vector<std::unique_ptr<EventResults>> definitions = readEventDefinitions(folder);
    for (const auto& d : definitions) {
        auto e = std::make_unique<RemoteEvent>(link_, d->name);
        e->copyDefinition(*d);
        e->setEditorWindow(nullptr);
        e->SetAllocatedMemorySize(d->numberDefault() ? capacity : d->getAllocatedMemorySize());
        events_.push_back(std::move(e));
    }
    if (events_.empty()) {
        events_.push_back(std::make_unique<RemoteEvent>(link_, "TIME"));
        events_.back()->SetAllocatedMemorySize(capacity);
    }
    // The pre-events point at these events, not at the definitions read.
    for (auto& e : events_) e->pre_event = e->pre_event ? byName(e->pre_event->name) : nullptr;
    return records.has_value();
}

EventResults* RemoteRaceEvents::first() { return events_.empty() ? nullptr : events_.front().get(); }

EventResults* RemoteRaceEvents::byName(const std::string& name) {
    if (name.empty()) return nullptr;
    for (auto& e : events_)
        if (sameEventName(e->name, name)) return e.get();
    return nullptr;
}

EventResults* RemoteRaceEvents::byNumber(int n) {
    if (n < 1) return nullptr;
    for (auto& e : events_)
        if (!e->select && --n == 0) return e.get();
    return nullptr;
}

std::vector<EventResults*> RemoteRaceEvents::all() {
    std::vector<EventResults*> events;
    for (auto& e : events_) events.push_back(e.get());
    return events;
}

std::optional<ReadsKept> RemoteRaceEvents::reloadResults(EventResults& event, ResultsLoad what) {
    for (const std::unique_ptr<RemoteEvent>& e : events_)
        if (e.get() == &event) return e->reload(what);
    // Not one of the server's events: there are no files to read it from.
    return std::nullopt;
}

#include "client/core/remote_race_events.h"

#include "client/core/results_requests.h"
#include "core/event_log.h"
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
        logWrite(LOG_WARNING, "RemoteRaceEvents::load", __LINE__, "The server's record count could not be read");
    const int capacity = std::max(0, records.value_or(0)) + kCapacityAboveRecords;

    EventResults* definitions = readEventDefinitions(folder);
    for (EventResults* d = definitions; d; d = d->next) {
        auto e = std::make_unique<RemoteEvent>(link_, d->name);
        e->copyDefinition(*d);
        e->editorWindow = nullptr;
        e->SetAllocatedMemorySize(d->numberDefault() ? capacity : d->getAllocatedMemorySize());
        events_.push_back(std::move(e));
    }
    if (events_.empty()) {
        events_.push_back(std::make_unique<RemoteEvent>(link_, "TIME"));
        events_.back()->SetAllocatedMemorySize(capacity);
    }
    // The list and the pre-events point at these events, not at the definitions read.
    for (size_t i = 0; i < events_.size(); ++i)
        events_[i]->next = i + 1 < events_.size() ? events_[i + 1].get() : nullptr;
    for (auto& e : events_) e->pre_event = e->pre_event ? byName(e->pre_event->name) : nullptr;
    freeEventDefinitions(definitions);
    return records.has_value();
}

EventResults* RemoteRaceEvents::first() { return events_.empty() ? nullptr : events_.front().get(); }

EventResults* RemoteRaceEvents::byName(const std::string& name) {
    EventResults* head = first();
    return head && !name.empty() ? head->findByName(name) : nullptr;
}

EventResults* RemoteRaceEvents::byNumber(int n) {
    if (n < 1) return nullptr;
    for (EventResults* e = first(); e; e = e->next)
        if (!e->select && --n == 0) return e;
    return nullptr;
}

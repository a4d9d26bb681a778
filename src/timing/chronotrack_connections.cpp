/*
 * Remembers device connections in one mutex-guarded vector, so that a reconnecting device can be
 * told the sequence number stored last. addBareId lists an id without a location; startReply then
 * fills the location into that entry, or appends a new one when none fits, and storeSequence finds
 * it by id and location. The ChronoTrackConnections methods take the lock themselves, so none may
 * call another while holding it.
 */
#include "timing/chronotrack_connections.h"

#include "core/day_numbers.h"
#include "core/debug_log.h"

#include <mutex>
#include <strings.h>

namespace {

std::mutex listMutex;
std::vector<ConnectionId> list;

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Newest first.
ConnectionId* findLocked(std::string_view name, std::string_view location) {
    // The caller holds listMutex; the pointer is good only until the list changes or the lock is
    // released.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->matches(name, location)) return &*it;
    return nullptr;
}

}  // namespace

ConnectionId::ConnectionId(std::string_view n, std::string_view l, int s)
    : name(n.substr(0, 63)), location(l.substr(0, 63)), status(s), created(static_cast<int>(todayDayNumber())) {}

bool ConnectionId::matches(std::string_view otherName, std::string_view otherLocation) const {
    // A location on one side only is never a match: "A" with "Finish" is not found by "A" alone.
    if (!location.empty() || !otherLocation.empty())
        return !location.empty() && !otherLocation.empty() && equalNoCase(name, otherName) &&
               equalNoCase(location, otherLocation);
    return equalNoCase(name, otherName);
}

std::string ConnectionId::text() const {
    return name + " " + location + " " + std::to_string(status) + " " + std::to_string(created);
}

ChronoTrackConnections& connection_ids() {
    static ChronoTrackConnections connections;
    return connections;
}

bool ChronoTrackConnections::hasBareId(std::string_view id) {
    std::lock_guard lock(listMutex);
    return findLocked(id, {}) != nullptr;
}

bool ChronoTrackConnections::addBareId(std::string_view id) {
    std::lock_guard lock(listMutex);
    // Look-up and append share one lock, so two threads cannot both list the id.
    if (findLocked(id, {})) return false;
    list.emplace_back(id, std::string_view{});
    DebugLog("Add %.*s connection to connection_ids", static_cast<int>(id.size()), id.data());
    return true;
}

std::string ChronoTrackConnections::startReply(std::string_view id, std::string_view location, bool isNew) {
    std::lock_guard lock(listMutex);
    std::string loc(location);
    if (isNew) {
        if (!findLocked(id, location)) {
            if (ConnectionId* bare = findLocked(id, {})) {
                // The entry stops being bare here, so addBareId can list the same id again for a
                // second location.
                bare->location = loc;
                DebugLog("Add location: %s to %.*s connection", loc.c_str(), static_cast<int>(id.size()), id.data());
            } else {
                list.emplace_back(id, location);
                DebugLog("Add %.*s/%s to connection_ids", static_cast<int>(id.size()), id.data(), loc.c_str());
            }
        }
        return "start~" + loc + "\r\n";
    }
    ConnectionId* entry = findLocked(id, location);
    if (!entry) {
        entry = findLocked(id, {});
        if (entry) entry->location = loc;
    }
    if (!entry) {
        list.emplace_back(id, location);
        // Taken after the append, which may move the entries in memory.
        entry = &list.back();
    }
    // After storeSequence put 57 for "Finish", the reply is "start~Finish~57"; an entry just added
    // gives 0.
    return "start~" + entry->location + "~" + std::to_string(entry->status) + "\r\n";
}

bool ChronoTrackConnections::storeSequence(std::string_view id, std::string_view location, int sequence) {
    std::lock_guard lock(listMutex);
    ConnectionId* entry = findLocked(id, location);
    if (!entry) return false;
    entry->status = sequence;
    return true;
}

std::vector<ConnectionId> ChronoTrackConnections::entries() {
    std::lock_guard lock(listMutex);
    return list;
}

void ChronoTrackConnections::clear() {
    std::lock_guard lock(listMutex);
    list.clear();
}

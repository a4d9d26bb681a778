#pragma once
// The ChronoTrack connections seen during the run: each connection id with the location it
// streams and the last sequence number stored from it, so that a reconnecting device is
// told where to resume. One process-wide list, never emptied, used under its own lock by
// the connection threads and the read processing.

#include <string>
#include <string_view>
#include <vector>

struct ConnectionId {
    std::string name;      // the device's connection id (64 characters at most)
    std::string location;  // may be empty
    int status = 0;        // last sequence number stored
    int created = 0;       // day number (core/day_numbers.h) of the local date it was listed

    ConnectionId() = default;
    ConnectionId(std::string_view name, std::string_view location, int status = 0);

    // Both have a location: names and locations match (any case); otherwise the names match
    // and neither has a location.
    bool matches(std::string_view otherName, std::string_view otherLocation) const;
    std::string text() const;
};

class ChronoTrackConnections {
public:
    // True when an entry has this id and no location.
    bool hasBareId(std::string_view id);
    // Adds (id, no location) unless an entry has this id without a location; true when added.
    bool addBareId(std::string_view id);
    // The start reply for a connection id after it announced itself, updating the list:
    // "start~loc\r\n" for a new connection, "start~loc~n\r\n" for a re-connection (with the
    // location and stored number of its entry). `isNew` says which.
    std::string startReply(std::string_view id, std::string_view location, bool isNew);
    // The entry for (id, location) takes the sequence number; false when there is none.
    bool storeSequence(std::string_view id, std::string_view location, int sequence);
    // A copy of the entries, oldest first.
    std::vector<ConnectionId> entries();
    // Empties the list (tests).
    void clear();
};

ChronoTrackConnections& connection_ids();

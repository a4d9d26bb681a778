#pragma once
// The events of the server's race on the workstation: RemoteEvents built from the events file
// the race open fetched into the race folder (Events.xml, else the older EVENTS file, else
// the one event "TIME"), in file order. Installed behind raceEvents() while the race is open
// (client_backends.cpp), so that windows, listings and devices reach the server's results.

#include "client/core/remote_event.h"
#include "racedb/race_events.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TCPClient;

class RemoteRaceEvents : public RaceEvents {
public:
    explicit RemoteRaceEvents(TCPClient& link) : link_(link) {}

    // Builds the events from the folder's events file. An event whose capacity the file does
    // not give takes the server's record count (asked unless given) plus 100. False when the
    // server's record count could not be read (the events are built all the same).
    [[nodiscard]] bool load(const std::string& folder, std::optional<int> records = std::nullopt);

    EventResults* first() override;
    EventResults* byName(const std::string& name) override;
    EventResults* byNumber(int n) override;
    std::vector<EventResults*> all() override;
    // The server reloads the event (RemoteEvent::reload).
    std::optional<ReadsKept> reloadResults(EventResults& event, ResultsLoad what) override;

private:
    TCPClient& link_;
    std::vector<std::unique_ptr<RemoteEvent>> events_;
};

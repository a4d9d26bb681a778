#pragma once
// The back ends QVClient installs behind the engine's seams while a race is open on the
// server: the records (RecordStore) and the main database (RaceDatabase), the events and their
// results (RaceEvents, ResultsStore), and the race files (RaceFiles). The race open installs
// them once the race's files are here and takes them out at race close, so that the windows,
// listings and devices shared with QVServer reach the server's race through the link.

#include <optional>

class TCPClient;

// Installs every back end over the link; the link outlives them (race close removes them).
// `records`: the server's record count when the race open has it already.
void installClientBackends(TCPClient& link, std::optional<int> records = std::nullopt);
// Puts the local implementations back.
void removeClientBackends();

// The back ends one at a time: the two functions above install and remove them all. A test
// whose server runs in the same process installs only the one it checks, since the server's
// own requests go through the same seams.
void installClientRecords(TCPClient& link);
void removeClientRecords();
void installClientEvents(TCPClient& link, std::optional<int> records = std::nullopt);
void removeClientEvents();

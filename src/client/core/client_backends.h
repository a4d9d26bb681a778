#pragma once
// The back ends QVClient installs behind the engine's seams while a race is open on the
// server: the records (RecordStore) and the main database (RaceDatabase), the events and their
// results (RaceEvents, ResultsStore), and the race files (RaceFiles). The race open installs
// them once the race's files are here and takes them out at race close, so that the windows,
// listings and devices shared with QVServer reach the server's race through the link.

class TCPClient;

// Installs every back end over the link; the link outlives them (race close removes them).
void installClientBackends(TCPClient& link);
// Puts the local implementations back.
void removeClientBackends();

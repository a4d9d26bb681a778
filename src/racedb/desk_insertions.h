#pragma once
// The insertions (Ctrl+Enter's placeholder) a desk of the server leaves open in the race's
// events. A placeholder is its desk's edit until Enter fills it or Esc takes it out; the server's
// session of a workstation names its thread for its desk (DeskOfThread), each event keeps which
// desk's placeholders it holds (LocalEventResults::editPlaces, storeEntry), and when the session
// ends, however it ends, the insertions it left open are taken out as its Esc would take them
// out (endDeskInsertions). QVServer's own windows are desk 0: their editor ends its insertion
// when it closes.

#include <cstdint>

// The desk whose requests this thread carries out, for the life of the object: a new desk, never
// one an earlier session had.
class DeskOfThread {
public:
    DeskOfThread();
    ~DeskOfThread();
    DeskOfThread(const DeskOfThread&) = delete;
    DeskOfThread& operator=(const DeskOfThread&) = delete;
    uint64_t desk() const { return desk_; }

private:
    uint64_t desk_;
    uint64_t before_;
};

// The desk of this thread; 0 for QVServer's own windows and threads.
uint64_t deskOfThread();

// Every insertion the desk left open in an event of the open race taken out; how many.
int endDeskInsertions(uint64_t desk);

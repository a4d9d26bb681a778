#pragma once
// The announcer and the live-results board that a listing run on the server hands to the
// workstation: kept while the run goes on and opened once it is over, since their windows
// read the server's race over the link the run holds. They are QVServer's windows over the
// workstation's back ends.

#include "client/core/client_displays.h"

#include <memory>
#include <vector>

class TCPClient;
class wxMDIParentFrame;
struct ListingRunQuestions;

class PendingDisplays {
public:
    // Has the run's display messages kept here.
    void attach(ListingRunQuestions& questions);
    // Opens what the run handed over; a board's logo missing from the home folder is fetched
    // from the server first.
    void open(TCPClient& link);

private:
    std::vector<std::unique_ptr<ClientAnnouncer>> announcers_;
    std::vector<std::unique_ptr<ClientBoard>> boards_;
};

// Closes every board and announcer of the main window at once (their timers stop now): they
// read the race's events, which go with the race.
void closeDisplays(wxMDIParentFrame& frame);

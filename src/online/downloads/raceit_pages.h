#pragma once
// Reading the RaceIt service's XML: the event list reply, the event file of the race folder
// and a page of registrations. Entities are decoded once; a malformed document reads as far
// as it is well formed.

#include "online/online_event_record.h"

#include <string>
#include <string_view>
#include <vector>

struct RaceItEvents {
    std::vector<OnlineEvent> events;  // dates cut to "YYYY-MM-DD"
    bool refused = false;             // the reply's status was not "ok"
    std::string status;               // the status text then
};
RaceItEvents readRaceItEvents(std::string_view reply);

// The event of RaceItEvent.xml (texts empty when not found; the date whole).
OnlineEvent readRaceItEventFile(std::string_view text);

struct RaceItColumn {
    std::string name;
    std::string value;
    bool custom = false;  // inside <customQuestions>
};

struct RaceItRegistration {
    long long id = 0;
    std::vector<RaceItColumn> columns;
};

struct RaceItPage {
    std::vector<RaceItRegistration> registrations;  // the complete ones, in page order
    int started = 0;       // registrations begun in the page (what its paging counts)
    int broken = 0;        // begun and not closed before the next began or the page ended
    long long lastId = -1;  // the id of the last registration begun
};
RaceItPage readRaceItPage(std::string_view page);

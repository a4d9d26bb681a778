#pragma once
// Work of other parts of the program that the main window starts: at its set-up, and at the
// opening and closing of a race (the online profile and sync switches, the device rows, the
// listing jobs and the race's dictionaries). Each hook is empty until the part that does the
// work installs it; an empty hook is skipped. UI thread.

#include <functional>
#include <string>

class EventResults;

struct ClientHooks {
    // Loads the chip-code converter of "Tiris2CC.DLL" (known to hold Int2CC).
    std::function<void()> loadChipConverter;

    // Empties the scheduled listing jobs (opening and closing).
    std::function<void()> clearScheduledListings;
    // Deletes the events-mapping dictionary of the race (opening and closing).
    std::function<void()> deleteEventsMapping;
    // Reads the race's online profile (its online system among it).
    std::function<void()> loadOnlineProfile;
    // The field-mapping file of the current online system.
    std::function<std::string()> mappingFilePath;
    // Refreshes the online-system check marks of the main menu.
    std::function<void()> updateOnlineSystemChecks;
    // Restores the sync switches from their marker files (may ask the user).
    std::function<void()> restoreSyncSwitches;
    // Signs in to the race's online system ("Auto login").
    std::function<void()> signInOnlineSystem;

    // Sends the race statistics to the owner's service when the network is up.
    std::function<void()> sendRaceStatistics;
    // Stops the device rows' threads and waits for them.
    std::function<void()> stopDevices;
    // Deletes the race's custom-variable dictionary.
    std::function<void()> deleteCustomVariables;
    // Saves the online profile and clears the registration ids and modification stamps.
    std::function<void()> saveOnlineProfile;
    // Writes or deletes the sync marker files and releases the online clients.
    std::function<void()> closeOnlineServices;

    // The number of external-timer device rows.
    std::function<int()> deviceRowCount;

    // The choices of the Listings window's pop-ups for its current auto-run listing: the
    // interval in seconds (counted from now), the event, and a copy of the listing for every
    // event that is not a select event ("All").
    std::function<void(int seconds)> setAutoRunInterval;
    std::function<void(EventResults& event)> setAutoRunEvent;
    std::function<void()> setAutoRunAllEvents;
};

ClientHooks& clientHooks();

#pragma once
// The once-a-minute sync downloads of RunSignUp (and the results service, whose switch sends
// the same command) and ZapEvent: an incremental download of the chosen race on the main
// loop's sync worker, without a wait dialog and without questions (a new online field stops
// the run; the next menu download asks for it). Nothing runs while a download started from
// the menus is under way. The stamps are kept only after a complete run.

#include "online/downloads/field_mapping.h"
#include "online/clients/service_client.h"
#include "online/sync_status.h"

// Runs the sync download of the service on the calling thread; what the round did.
SyncRound runSyncDownload(OnlineService service);

// The same download of the chosen race's events, asking the question for each new online
// field: the participant upload runs it first when the service's field mapping is missing,
// which it builds. Waits for a sync download under way; none while a menu download runs.
void runMappingDownload(OnlineService service, const FieldQuestion& ask);

// Set while a download started from the menus runs (or its choice is open).
class MenuDownloadScope {
public:
    MenuDownloadScope();
    ~MenuDownloadScope();
    MenuDownloadScope(const MenuDownloadScope&) = delete;
    MenuDownloadScope& operator=(const MenuDownloadScope&) = delete;
};
bool menuDownloadRunning();

#pragma once
// The once-a-minute Xact sync download (the Xact sync switch): an incremental download of the
// selected Xact event from the shared client's version mark, on the main loop's sync worker,
// without a wait dialog and without questions (a column without a field is left out; the
// next menu download asks for it). Nothing runs while a download started from the menus
// runs. The mark moves on only after a complete run.

#include "online/sync_status.h"

// Runs the sync download on the calling thread; what the round did.
SyncRound runXactSyncDownload();

#pragma once
// The once-a-minute RTRT sync download: an incremental download of the whole chosen race
// after the kept "lasta" marker, on the main loop's sync worker, without a wait dialog and
// without questions. An online name the mapping file does not know is skipped and logged
// (kept as not imported, as an Ignore answer is); the participant id unmapped stops the run.
// The marker moves on only after a complete run. Nothing runs while a download started from
// the menus is under way, and one RTRT sync runs at a time.

#include "online/sync_status.h"

// Runs the RTRT sync download on the calling thread; what the round did.
SyncRound runRtrtSyncDownload();

#pragma once
// The once-a-minute ChronoTrack Live sync (its switch on) and the command that asks for the
// same download: an incremental download of the whole event, or of each selected race when
// not all are, without questions (a new column stops the run until a menu download asks for
// it). Nothing runs while a download started from the menus is under way. The stamps are
// kept only after a run that ended and wrote records.

#include "online/sync_status.h"

// Runs on the calling thread; what the round did (not run while busy).
SyncRound runCTLiveSync();
// The same: false when nothing could run (no login, no event, busy) or a download did not end.
bool runCTLiveSyncDownload();

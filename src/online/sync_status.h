#pragma once
// The state of each sync download the main loop runs once a minute: its last good round and
// its last failure with the reason in words, for the status screen and the status bar. A sync
// that has failed several rounds running says so once in a notice, which waits for nobody; a
// good round starts the count again.

#include <string>
#include <vector>

// What one round of a sync did.
struct SyncRound {
    bool ran = false;  // false: it did not run (a menu download or another sync was under way)
    bool ok = false;
    int written = 0;      // registrations stored
    std::string failure;  // when not ok: what went wrong, in words
};

// Failures in a row that bring the notice.
inline constexpr int kSyncFailuresNoticed = 3;

// Keeps the round of the named sync ("RunSignUp", "ZapEvent" ...) at this local time and
// shows its line in the status bar; the kSyncFailuresNoticed-th failure in a row shows the
// notice. A round that did not run changes nothing. Any thread.
void recordSyncRound(const std::string& service, const SyncRound& round);

// One line per sync that ran since the race opened, e.g. "RunSignUp: last download 10:32:05
// (12 stored); failed 10:33:05: RunSignUp refused the sign-in: it answered "Invalid login"
// (3 rounds running)".
std::vector<std::string> syncStatusLines();

// The status bar's text of the sync's last round.
std::string syncStatusBarText(const std::string& service);

// At race close: the next race starts without a state.
void clearSyncStatus();

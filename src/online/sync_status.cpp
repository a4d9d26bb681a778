#include "online/sync_status.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/secret_scrub.h"
#include "core/status_text.h"

#include <ctime>
#include <map>
#include <mutex>

namespace {

struct SyncState {
    std::string lastGood;  // local time of day of the last good round ("" none yet)
    int lastWritten = 0;
    std::string lastFailure;  // local time of day of the last failed round
    std::string reason;
    int failuresInARow = 0;
    bool failingNow = false;
};

std::mutex stateMutex;
// By service name, in name order (the status screen's order).
std::map<std::string, SyncState> states;

std::string timeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string lineOf(const std::string& service, const SyncState& s) {
    std::string line = service + ": ";
    line += s.lastGood.empty() ? "no download yet"
                               : "last download " + s.lastGood + " (" + std::to_string(s.lastWritten) + " stored)";
    if (s.failingNow) {
        line += "; failed " + s.lastFailure + ": " + s.reason;
        if (s.failuresInARow > 1) line += " (" + std::to_string(s.failuresInARow) + " rounds running)";
    } else if (!s.lastFailure.empty()) {
        line += "; last failure " + s.lastFailure + ": " + s.reason;
    }
    return line;
}

std::string barTextOf(const std::string& service, const SyncState& s) {
    if (s.failingNow) return service + " sync failed " + s.lastFailure + ": " + s.reason;
    return service + " sync " + s.lastGood + ": " + std::to_string(s.lastWritten) + " stored";
}

}  // namespace

void recordSyncRound(const std::string& service, const SyncRound& round) {
    if (!round.ran) return;
    std::string bar;
    bool notice = false;
    SyncState copy;
    {
        std::lock_guard lock(stateMutex);
        SyncState& s = states[service];
        if (round.ok) {
            s.lastGood = timeOfDay();
            s.lastWritten = round.written;
            s.failuresInARow = 0;
            s.failingNow = false;
        } else {
            s.lastFailure = timeOfDay();
            // Shown on the status bar and screen: no secret a service echoed goes there.
            s.reason = round.failure.empty() ? "the download did not complete" : scrubSecrets(round.failure);
            s.failingNow = true;
            notice = ++s.failuresInARow == kSyncFailuresNoticed;
        }
        bar = barTextOf(service, s);
        copy = s;
    }
    DebugLog("recordSyncRound: %s", lineOf(service, copy).c_str());
    if (!round.ok) logWrite(LOG_WARNING, QV_HERE, __LINE__, bar);
    setPaneText(ui::StatusPane::Status, bar);
    if (notice)
        NOTICE(LOG_WARNING, QV_HERE,
               "The %s sync has failed %d times running: %s.\nIt goes on trying every minute; the status screen shows "
               "its state.",
               service.c_str(), kSyncFailuresNoticed, copy.reason.c_str());
}

std::vector<std::string> syncStatusLines() {
    std::lock_guard lock(stateMutex);
    std::vector<std::string> lines;
    for (const auto& [service, s] : states) lines.push_back(lineOf(service, s));
    return lines;
}

std::string syncStatusBarText(const std::string& service) {
    std::lock_guard lock(stateMutex);
    const auto it = states.find(service);
    return it == states.end() ? std::string() : barTextOf(service, it->second);
}

void clearSyncStatus() {
    std::lock_guard lock(stateMutex);
    states.clear();
}

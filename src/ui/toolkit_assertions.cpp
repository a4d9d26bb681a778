/*
 * Turns a failed wxWidgets assertion into one line of text, keeps it as the latest, counts it and
 * sends it to three outputs. The count is atomic and the text has its own mutex, so the getters
 * work from other threads.
 */
#include "ui/toolkit_assertions.h"

#include "core/debug_log.h"
#include "core/event_log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <wx/debug.h>
#include <wx/string.h>

namespace {

std::atomic<int> assertionCount{0};
std::mutex lastMutex;
std::string lastAssertion;

void onToolkitAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                        const wxString& message) {
    const std::string text = "Toolkit assertion \"" + condition.utf8_string() + "\" failed in " +
                             function.utf8_string() + " (" + file.utf8_string() + ":" + std::to_string(line) + ")" +
                             (message.empty() ? std::string() : ": " + message.utf8_string());
    {
        // The lock covers the assignment alone, not the logging. The count rises afterwards, so a
        // reader may briefly see the new text with the old count.
        std::lock_guard lock(lastMutex);
        lastAssertion = text;
    }
    ++assertionCount;
    logWrite(LOG_ERROR, __func__, __LINE__, text);
    DebugLog("%s", text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

void installToolkitAssertHandler() { wxSetAssertHandler(onToolkitAssertion); }

int toolkitAssertionCount() { return assertionCount.load(); }

std::string lastToolkitAssertion() {
    std::lock_guard lock(lastMutex);
    return lastAssertion;
}

#include "core/debug_log.h"

#include "core/app_globals.h"
#include "core/secret_scrub.h"
#include "core/settings.h"
#include "platform/atomic_file.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// One line at a time into the file; nothing else is taken while it is held.
std::mutex debugLogMutex;

}  // namespace

void DebugLog(const char* format, ...) {
    if (Settings.debug == 0) return;
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    int millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    gmtime_r(&secs, &utc);

    // The stamp (25 characters), the text cut at 4175 characters, CR LF and a NUL.
    char line[4208];
    int n = std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d.%03d: ", utc.tm_year + 1900, utc.tm_mon + 1,
                          utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    va_list args;
    va_start(args, format);
    char text[4176];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    // No secret a peer echoed reaches the file; the text is cut at 4175 characters.
    const std::string clean = scrubSecrets(text);
    std::snprintf(line + n, 4176, "%s", clean.c_str());

    // The line and its CR LF in one appending write; the file is not held open.
    size_t length = std::strlen(line);
    line[length++] = '\r';
    line[length++] = '\n';
    std::lock_guard lock(debugLogMutex);
    (void)platform::appendToFile(kDebugLogFile, std::string_view(line, length), 0666);
}

/*
 * Builds one text for both the log and the caller, so the two agree.
 */
#include "core/caught_job.h"

#include "core/event_log.h"

std::string reportCaughtJob(const char* who, const char* what) {
    const std::string text = std::string("an unexpected error ended the work: ") + what;
    logWrite(LOG_ERROR, who, __LINE__, text);
    return text;
}

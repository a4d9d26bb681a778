#include "core/app_services.h"

#include "core/crash_reporter.h"
#include "core/event_log.h"
#include "online/frontend/race_persistent_agent.h"

int initServices(const char* applicationName) {
    if (int rc = Log::CreateInstance()) return rc;
    if (int rc = CrashReporter::CreateInstance(applicationName)) return rc;
    return RacePersistentAgent::CreateInstance(kRacePlatformStoreFile);
}

int exitServices() {
    CrashReporter::DestroyInstance();
    RacePersistentAgent::DestroyInstance();
    Log::DestroyInstance();
    return 0;
}

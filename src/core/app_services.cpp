/*
 * Starts and stops the services that live for the whole run, with the added ones kept in one list
 * between addProgramService and exitServices.
 */
#include "core/app_services.h"

#include "core/crash_reporter.h"
#include "core/event_log.h"

#include <vector>

namespace {

// The list is built at its first use, so a service can be added even while other static objects
// are being set up.
std::vector<ProgramService>& addedServices() {
    static std::vector<ProgramService> services;
    return services;
}

}  // namespace

void addProgramService(ProgramService service) { addedServices().push_back(std::move(service)); }

int initServices(const char* applicationName) {
    if (int rc = Log::CreateInstance()) return rc;
    if (int rc = CrashReporter::CreateInstance(applicationName)) return rc;
    for (const ProgramService& service : addedServices())
        if (int rc = service.start ? service.start() : 0) return rc;
    return 0;
}

int exitServices() {
    CrashReporter::DestroyInstance();
    std::vector<ProgramService>& services = addedServices();
    for (auto it = services.rbegin(); it != services.rend(); ++it)
        if (it->stop) it->stop();
    Log::DestroyInstance();
    return 0;
}

#include "timing/summit_library.h"

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "platform/dynamic_library.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kSummitLibrary = "xc_timer_dll.dll";

using InitializeTask = int (*)(int*, const char*);
using IntPointerCall = int (*)(int*);
using PlainCall = int (*)();
using NextRecordCall = int (*)(int*, void*);

struct Summit {
    platform::DynamicLibrary library;
    IntPointerCall setNumberOfTimers = nullptr;
    IntPointerCall setCommPort = nullptr;
    PlainCall startCommunicating = nullptr;
    PlainCall stopCommunicating = nullptr;
    PlainCall disableTimerReset = nullptr;
    NextRecordCall nextRecord = nullptr;
};

std::mutex summitMutex;
std::unique_ptr<Summit>& summit() {
    static std::unique_ptr<Summit> instance;
    return instance;
}

template <typename F>
F symbolOf(platform::DynamicLibrary& library, const char* name) {
    return reinterpret_cast<F>(library.symbol(name));
}

}  // namespace

bool loadSummitLibrary() {
    std::lock_guard lock(summitMutex);
    if (summit()) return true;
    auto loaded = std::make_unique<Summit>();
    std::string file = homePath + platform::DynamicLibrary::sharedName(kSummitLibrary);
    std::error_code ec;
    if (homePath.empty() || !std::filesystem::exists(file, ec)) {
        NOTICE(LOG_ERROR, QV_HERE, "Need Summit DLL to use this timer.");
        return false;
    }
    if (!loaded->library.open(homePath, kSummitLibrary)) {
        NOTICE(LOG_ERROR, QV_HERE, "Can't load Summit Systems %s", file.c_str());
        return false;
    }
    auto initialize = symbolOf<InitializeTask>(loaded->library, "dll_initialize_dll_task");
    if (!initialize) {
        NOTICE(LOG_ERROR, QV_HERE, "Problem finding dll_initialize_dll_task()");
        return false;
    }
    loaded->setNumberOfTimers = symbolOf<IntPointerCall>(loaded->library, "dll_set_number_of_timers");
    loaded->setCommPort = symbolOf<IntPointerCall>(loaded->library, "dll_set_comm_port");
    loaded->startCommunicating = symbolOf<PlainCall>(loaded->library, "dll_start_communicating_with_timers");
    loaded->stopCommunicating = symbolOf<PlainCall>(loaded->library, "dll_stop_communicating_with_timers");
    loaded->disableTimerReset = symbolOf<PlainCall>(loaded->library, "dll_disable_timer_reset");
    loaded->nextRecord = symbolOf<NextRecordCall>(loaded->library, "dll_get_next_timer_structure");
    int mode = 1;
    initialize(&mode, raceFolder.c_str());
    summit() = std::move(loaded);
    return true;
}

bool summitStartRow(int port) {
    std::lock_guard lock(summitMutex);
    Summit* s = summit().get();
    if (!s) return false;
    int timers = 8;
    if (s->setNumberOfTimers) s->setNumberOfTimers(&timers);
    int comPort = port;
    if (!s->setCommPort || s->setCommPort(&comPort) == 0) return false;
    if (s->startCommunicating) s->startCommunicating();
    if (s->disableTimerReset) s->disableTimerReset();
    return true;
}

void summitStopCommunicating() {
    std::lock_guard lock(summitMutex);
    if (summit() && summit()->stopCommunicating) summit()->stopCommunicating();
}

bool summitNextRecord(SummitRecord& record) {
    std::lock_guard lock(summitMutex);
    Summit* s = summit().get();
    if (!s || !s->nextRecord) return false;
    alignas(8) unsigned char block[kSummitRecordSize] = {};
    int index = 0;
    if (s->nextRecord(&index, block) != 1) return false;
    uint16_t event;
    std::memcpy(&event, block + kSummitEventOffset, sizeof event);
    record.event = event;
    record.kind = static_cast<char>(block[kSummitKindOffset]);
    const char* bib = reinterpret_cast<const char*>(block + kSummitBibOffset);
    record.bib.assign(bib, strnlen(bib, kSummitTimeOffset - kSummitBibOffset));
    if (size_t bang = record.bib.find('!'); bang != std::string::npos) record.bib.resize(bang);
    const char* time = reinterpret_cast<const char*>(block + kSummitTimeOffset);
    record.time.assign(time, strnlen(time, kSummitRecordSize - kSummitTimeOffset));
    return true;
}

void unloadSummitLibrary() {
    std::lock_guard lock(summitMutex);
    summit().reset();
}

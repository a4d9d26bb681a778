#pragma once
// Event-log helpers of the timing code: texts are built only when their level is logged,
// since byte traffic is logged at level D on every receive.

#include "core/event_log.h"

#include <string>

inline bool deviceLogOn(int level) {
    Log* log = Log::getInstance();
    return log && level <= log->level();
}

#define DEVICE_LOG(level, method, text)                                        \
    do {                                                                       \
        if (deviceLogOn(level)) logWrite((level), (method), __LINE__, (text)); \
    } while (0)

#include "core/event_log.h"

// Placeholder until the event log lands: no log exists, so nothing is written.
int Log::CreateInstance() { return 0; }
void Log::DestroyInstance() {}
Log* Log::getInstance() { return nullptr; }
void Log::write(int, const std::string&, int, const std::string&) {}
std::string Log::getLogFilePath() { return {}; }
void logWrite(int, const char*, int, const std::string&) {}
void logMethodStart(const char*, int) {}

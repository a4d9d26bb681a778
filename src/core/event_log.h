#pragma once
// The process-wide event log: any thread queues an entry with a level, the calling method
// ("Class::Method"), the source line and a text; one worker thread encrypts each line and
// appends it to the day's file in the folder "Logs".

#include <string>

enum LogLevel {
    LOG_FATAL = 0,    // F
    LOG_ERROR = 1,    // E
    LOG_WARNING = 2,  // W
    LOG_INFO = 3,     // I
    LOG_DEBUG = 4,    // D
    LOG_TRACE = 5,    // T: method-entry traces
    LOG_P = 6,        // P
};

class Log {
public:
    static int CreateInstance();
    static void DestroyInstance();
    static Log* getInstance();

    void write(int level, const std::string& method, int line, const std::string& text);
    std::string getLogFilePath();
};

// Writes an entry when a log exists; does nothing otherwise.
void logWrite(int level, const char* method, int line, const std::string& text);
// The method-entry trace "__ START OF THE METHOD __" at level 5.
void logMethodStart(const char* method, int line);

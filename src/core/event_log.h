#pragma once
// The process-wide event log: any thread queues an entry with a level, the calling method
// ("Class::Method"), the source line and a text; one worker thread encrypts each line and
// appends it to the day's file in the folder "Logs". A day's lines beyond the size limit
// are dropped: one line says when the limit is reached, another how many were dropped.
//
// File "Logs/YYYY-MM-DD_quoravel.log" (date of opening), records back to back, integers
// 32-bit little-endian:
//   encrypted  length N, N bytes of AES-256-CBC ciphertext of one line (log_cipher.h)
//   plain      marker 0xFFFFFFCB, length N, N bytes of text (the banner; a line whose
//              encryption failed)
//   stop       marker, then "=== YYYY-MM-DD hh:mm:ss <code> ===" without a length
//   bare       the line alone (after the cipher has been dropped)
// Line: "[YYYY-MM-DD hh:mm:ss] | L | <thread id> | Class::Method(<line>) | <text>".

#include "core/log_cipher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum LogLevel {
    LOG_FATAL = 0,    // F: queued ahead of all others
    LOG_ERROR = 1,    // E
    LOG_WARNING = 2,  // W
    LOG_INFO = 3,     // I
    LOG_DEBUG = 4,    // D
    LOG_TRACE = 5,    // T: method-entry traces
    LOG_P = 6,        // P
};

inline constexpr const char* kLogFolder = "Logs";
inline constexpr const char* kLogFileName = "quoravel.log";
inline constexpr const char* kLogLevelValue = "Log Level";
// Megabytes the log may write a day (default 100); the lines beyond are dropped, and the log
// says so.
inline constexpr const char* kLogSizeLimitValue = "Log size limit";
inline constexpr uint32_t kLogPlainMarker = 0xFFFFFFCBu;

struct LogEntry {
    int level = 0;
    std::string method;
    std::string line;
    std::string threadId;
    std::string timeStamp;
    std::string text;
};

class Log {
public:
    // 0; -100003 when a log exists; -100004 when it cannot be allocated. A log that cannot
    // open its folder or file is switched off and drops every entry.
    static int CreateInstance();
    // Writes what is queued, stops the worker and frees the log. A write that stays blocked
    // longer than the exit wait limit (a stuck file system) ends the wait: the rest of the
    // queue is dropped, Debug.txt says so, and the blocked worker frees the log if it ever returns.
    static void DestroyInstance();
    // How long DestroyInstance waits for one write; 5 s unless changed.
    static void setExitWaitLimit(std::chrono::milliseconds limit);
    static Log* getInstance();

    // Queues one entry; never waits for the file.
    void write(int level, const std::string& method, int line, const std::string& text);
    std::string getLogFilePath();
    // Entries above this level are dropped; -1 drops everything.
    int level() const { return level_.load(std::memory_order_relaxed); }

    // "Log Level" of the settings, kept within 3 to 6 and written back.
    static int readLogLevel();
    // "Log size limit" of the settings in bytes.
    static uint64_t readSizeLimit();
    static char levelLetter(int level);
    // The current local time in a strftime format.
    static std::string timeStamp(const char* format);

private:
    Log() = default;
    ~Log();

    void InitInstance();
    int selfTest(const std::string& date, std::string& info);
    void Run();
    void stop(int code);
    // Waits until the queue is written out (or the log has stopped), then ends the worker;
    // false when a write stayed blocked past the exit wait limit and the worker was let go;
    // dropped is what was still queued then.
    bool drainAndJoin(size_t& dropped);
    std::string formatLine(const LogEntry& entry) const;
    // The file record of a line: encrypted, or plain when the cipher fails (counted, and the
    // cipher dropped after too many failures).
    std::string recordOf(const std::string& line, int& encryptionFailures);
    // "N lines of the day were dropped ...".
    std::string droppedText() const;
    // The worker's own line about the day's limit, as a record.
    std::string limitRecord(const std::string& text, int& encryptionFailures);

    std::string filePath_ = kLogFileName;
    std::atomic<int> level_{3};
    std::string separator_;

    std::mutex queueMutex_;
    std::deque<LogEntry> queue_;
    std::condition_variable wakeWorker_;
    std::condition_variable workerIdle_;
    bool workerWaiting_ = false;  // the worker waits on an empty queue with its file closed
    bool running_ = false;
    bool draining_ = false;       // DestroyInstance waits: the worker reports each record
    bool workerDone_ = false;     // Run has returned
    bool ownedByWorker_ = false;  // DestroyInstance let the blocked worker go; it frees the log
    uint64_t recordsDone_ = 0;    // records the worker has finished with while draining
    std::thread worker_;

    // Set before the worker starts; afterwards only the worker changes it.
    std::unique_ptr<LogCipher> cipher_;
    // The day's size limit: bytes written on the day (the file's size at start), the lines
    // dropped since the limit was reached. The worker's own after the start.
    uint64_t dayLimit_ = 0;
    std::string day_;
    uint64_t writtenOnDay_ = 0;
    uint64_t droppedOnDay_ = 0;
};

// Writes an entry when a log exists; does nothing otherwise.
void logWrite(int level, const char* method, int line, const std::string& text);
// The method-entry trace "__ START OF THE METHOD __" at level 5.
void logMethodStart(const char* method, int line);

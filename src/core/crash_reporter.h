#pragma once
// The crash reporter of the program: one process-wide instance that sets up the crash
// handler (platform/crash_handler.h) with the program's values, so that every crash ends in
// a report in "CrashReports/" of the home folder naming the day's event-log file.
//
// The attachment list "BugSplatAdditionalFile.txt" in the current folder holds one file
// path a line; it is written at start with the event log's file and read when the report is
// prepared. The user name shown in reports is the text value "Crash report user name" of
// the program's key, "Quoravel user" when it is missing or empty.

#include "platform/crash_handler.h"

#include <memory>
#include <string>

inline constexpr const char* kCrashAttachmentList = "BugSplatAdditionalFile.txt";
inline constexpr const char* kCrashUserNameValue = "Crash report user name";
inline constexpr const char* kDefaultCrashUserName = "Quoravel user";
inline constexpr const char* kCrashReportFolder = "CrashReports/";

class CrashReporter {
public:
    // 0; -103003 when a reporter exists, -103004 when it cannot be allocated, -103001 when
    // the report sender cannot be allocated.
    static int CreateInstance(const std::string& applicationName);
    static void DestroyInstance();
    static CrashReporter* getInstance();

    // Names every file of the attachment list to the report being prepared.
    void sendAttachments();
    const std::string& userName() const { return userName_; }

private:
    CrashReporter() = default;
    ~CrashReporter() = default;

    int init(const std::string& applicationName);
    void readUserName();
    void writeAttachmentList();

    std::unique_ptr<platform::CrashReportSender> sender_;
    std::string userName_ = kDefaultCrashUserName;
};

// The sender's callback: runs sendAttachments on the reporter. Returns false.
bool crashCallback(unsigned int code, void* context, void* extra);

#pragma once
// The crash handler: fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT),
// std::terminate and a failed allocation write a crash report into a folder and then end the
// process with the signal's default action (SIGABRT for the others). Nothing is uploaded.
//
// Report "crash_YYYY-MM-DD_hh-mm-ss_<pid>.txt" (local time), a text file:
//   Quoravel crash report
//   Database: ... / Application: ... / Version: ... / User: ... / User description: ...
//   Time, Process, Thread, Reason (signal name and number, or "std::terminate")
//   Backtrace: one frame a line
//   Attachments: one file path a line
// Everything but the time, the reason and the backtrace is prepared before a crash, so the
// signal handler only formats numbers and writes.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class CrashReportSender;
struct PreparedCrashReport;

// Called while a report is prepared; names the report's files with sendAdditionalFile.
// code is 0; context is the sender.
using CrashCallback = bool (*)(unsigned int code, void* context, void* extra);

// The report of the process: the newest sender is the one a crash uses, until destroyed.
class CrashReportSender {
public:
    CrashReportSender(std::string database, std::string application, std::string version, std::string userName,
                      std::string reportFolder);
    ~CrashReportSender();
    CrashReportSender(const CrashReportSender&) = delete;
    CrashReportSender& operator=(const CrashReportSender&) = delete;

    void setDefaultUserDescription(std::string text);
    // Sets the callback and prepares the report with it.
    void setCallback(CrashCallback callback);
    void sendAdditionalFile(const std::string& path);
    // Runs the callback afresh (the attachments are named anew) and prepares the report.
    void prepareReport();

    const std::string& reportFolder() const { return reportFolder_; }

private:
    void publish();

    std::string database_, application_, version_, userName_, reportFolder_, description_;
    CrashCallback callback_ = nullptr;
    std::vector<std::string> attachments_;
    bool inCallback_ = false;
    // Every prepared report stays alive until the sender goes: a crash may be reading one.
    std::vector<std::unique_ptr<PreparedCrashReport>> prepared_;
};

}  // namespace platform

// Installs the process-wide handlers: std::terminate, the new handler, and the signal
// handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP. They stay installed for the
// whole run.
void setProcessCrashHandlers();
// Installs the SIGABRT handler and gives the calling thread an alternate signal stack, so a
// stack overflow on it is reported too. Every worker thread calls it when it starts.
void setThreadCrashHandlers();

/*
 * Creates the single reporter, which reads the user name, writes the attachment list, and then
 * builds the sender and hooks the crash handlers to it. When a report is prepared, the callback
 * fetches the reporter through the atomic pointer without the lock and reads the list back from
 * disk. The list has a relative path, so writing and reading it depend on the same current folder.
 */
#include "core/crash_reporter.h"

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/registry.h"
#include "platform/atomic_file.h"
#include "platform/process_info.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>

namespace {

std::mutex instanceMutex;
// Atomic because getInstance reads it without the mutex, which only orders creation and
// destruction.
std::atomic<CrashReporter*> instance{nullptr};

constexpr const char* kCrashDatabase = "QuoravelDB";
constexpr const char* kDefaultUserDescription =
    "What were you trying to do? What were the last steps you made prior to the crash?";

}  // namespace

int CrashReporter::CreateInstance(const std::string& applicationName) {
    logMethodStart(QV_HERE, __LINE__);
    std::lock_guard lock(instanceMutex);
    if (instance.load()) return -103003;
    CrashReporter* reporter = new (std::nothrow) CrashReporter;
    if (!reporter) return -103004;
    // The pointer is set before init runs and stays set if init fails; DestroyInstance is what
    // clears it.
    instance.store(reporter);
    return reporter->init(applicationName);
}

void CrashReporter::DestroyInstance() {
    std::lock_guard lock(instanceMutex);
    // The pointer is cleared before the object is deleted, so later getInstance calls get null.
    // With no instance this deletes null, which does nothing.
    delete instance.exchange(nullptr);
}

CrashReporter* CrashReporter::getInstance() { return instance.load(); }

int CrashReporter::init(const std::string& applicationName) {
    // Comes before the sender is built, because the sender's constructor takes the name.
    readUserName();
    writeAttachmentList();
    std::string folder = (homePath.empty() ? std::string() : homePath) + kCrashReportFolder;
    sender_.reset(new (std::nothrow)
                      platform::CrashReportSender(kCrashDatabase, applicationName, QV_VERSION_TEXT, userName_, folder));
    if (!sender_) return -103001;
    setProcessCrashHandlers();
    setThreadCrashHandlers();
    sender_->setDefaultUserDescription(kDefaultUserDescription);
    sender_->setCallback(crashCallback);
    return 0;
}

void CrashReporter::readUserName() {
    if (!openRegKey()) return;
    std::string name;
    if (readRegString(kCrashUserNameValue, name) && !name.empty()) userName_ = name;
    closeRegKey();
}

void CrashReporter::writeAttachmentList() {
    // The log lives in the current folder; the list names it by its full path so a report
    // finds it whatever folder the program was started from.
    Log* log = Log::getInstance();
    std::string line;
    if (log) {
        std::error_code ec;
        // With the error code, a failed lookup gives an empty path instead of throwing, and the
        // list is then written without an entry.
        line = std::filesystem::absolute(log->getLogFilePath(), ec).string();
    }
    platform::AtomicFileWriter list(kCrashAttachmentList);
    if (!list.isOpen()) return;
    if (!line.empty()) {
        list.write(line);
        list.write("\n");
    }
    list.commit();
}

void CrashReporter::sendAttachments() {
    if (!sender_) return;
    std::ifstream list(kCrashAttachmentList, std::ios::binary);
    if (!list) return;
    std::string line;
    while (std::getline(list, line)) {
        // getline removes only the LF, so the CR of a CR LF line would otherwise stay in the file
        // name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) sender_->sendAdditionalFile(line);
    }
}

bool crashCallback(unsigned int, void*, void*) {
    if (CrashReporter* reporter = CrashReporter::getInstance()) reporter->sendAttachments();
    return false;
}

/*
 * Runs a list of FTP steps on a background thread and keeps the single session slot. Run walks
 * through the steps, hands each to runFtpCommand, and passes control to repeatUploads at the first
 * upload when a loop interval is set. Step methods return true on failure, and fail records the
 * reason that Run shows at the end. Other threads steer the session through loopInterval_, stop_
 * and the client's abort, with wake_ ending the pauses. ftpThreadMutex guards the slot.
 */
#include "messaging/ftp_thread.h"

#include "core/function_name.h"
#include "platform/crash_handler.h"

#include "core/caught_job.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "core/sounds.h"
#include "core/status_text.h"
#include "messaging/status_text_plain.h"
#include "platform/file_access.h"

#include <fnmatch.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

std::atomic<bool> ftpTransferBusy{false};

namespace {

// The session slot and its lock.
std::mutex ftpThreadMutex;
std::unique_ptr<FtpThread> ftpThread;

constexpr int kBusyWaitRounds = 11;

bool hasWildcard(const std::string& path) {
    size_t slash = path.rfind('/');
    return path.find_first_of("*?", slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

}  // namespace

FtpThread::FtpThread(std::vector<FtpCommand> steps, int loopSeconds)
    : loopInterval_(loopSeconds), steps_(std::move(steps)) {}

// A std::thread destroyed while still joinable ends the program, so the join is required.
// terminate comes first, or the join could wait for as long as the session keeps repeating.
FtpThread::~FtpThread() {
    terminate();
    join();
}

void FtpThread::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        setThreadCrashHandlers();
        Run();
    });
}

void FtpThread::join() {
    // A thread cannot join itself, hence the comparison of ids.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void FtpThread::setLoopInterval(int seconds) {
    loopInterval_ = seconds;
    // Taking waitMutex_ before notifying keeps a pause that has just tested its condition, but is
    // not yet asleep, from missing the wake-up.
    std::lock_guard lock(waitMutex_);
    wake_.notify_all();
}

void FtpThread::terminate() {
    loopInterval_ = 0;
    {
        std::lock_guard lock(waitMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Reaches a session blocked in a socket call, which the condition variable cannot wake.
    client_.abort();
}

bool FtpThread::stopRequested() {
    std::lock_guard lock(waitMutex_);
    return stop_;
}

void FtpThread::pause(int ms, bool countDown) {
    std::unique_lock lock(waitMutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_ || (countDown && loopInterval_ == 0); });
}

// Returns true in every case so that callers can write return fail(...). The text is kept in
// failure_ because Run shows it again as the last status text.
bool FtpThread::fail(const std::string& text) {
    failure_ = text;
    setStatusTextPlain(text);
    logWrite(LOG_ERROR, QV_HERE, __LINE__, text);
    // The "%s" keeps a percent sign in a file name from being read as a format.
    warningBox("%s", text.c_str());
    return true;
}

// Uploads a private copy, so rewriting the source once the copy is made cannot change the bytes
// being sent. The session folder is made at the first upload, under a unique name from mkdtemp.
// The copy keeps the original file name, because FtpClient::put takes the remote name from it.
bool FtpThread::uploadCopy(const std::string& path) {
    std::error_code ec;
    if (copyFolder_.empty()) {
        // The error is not tested here: without the parent folder mkdtemp fails and reports it.
        fs::create_directories(kFtpCopyFolder, ec);
        std::string folder = std::string(kFtpCopyFolder) + "/session-XXXXXX";
        if (!mkdtemp(folder.data())) return true;
        copyFolder_ = folder;
    }
    size_t slash = path.rfind('/');
    std::string copy = copyFolder_ + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    if (!fs::copy_file(platform::resolveExistingPath(path), copy, fs::copy_options::overwrite_existing, ec))
        return true;
    bool failed = client_.put(copy);
    fs::remove(copy, ec);
    return failed;
}

// Collects the matches first and then uploads them in sorted order, as directory iteration has no
// defined order. Matching ignores case, the first file that fails ends the upload, and a pattern
// without matches succeeds with nothing sent.
bool FtpThread::uploadPattern(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) setStatusText("Uploading file: %s", names[i].c_str());
        if (uploadCopy(folder + names[i])) return fail("FTP Problem uploading file: " + names[i]);
    }
    return false;
}

bool FtpThread::runFtpCommand(const FtpCommand& step) {
    setStatusText("FTP");
    switch (step.code) {
    case FtpCommand::kHost: {
        bool failed = client_.open(step.argument);
        simpleBeep();
        if (failed) return fail("FTP Problem connecting to host: " + step.argument);
        return false;
    }
    // Nothing is sent yet. The name waits for the password step, where login sends both, so the
    // user step has to come before it.
    case FtpCommand::kUser: ftpUserName_ = step.argument; return false;
    case FtpCommand::kPassword:
        setStatusText("Logging in");
        if (client_.login(ftpUserName_, step.argument))
            return fail("FTP Problem logging in with user: " + ftpUserName_);
        return false;
    case FtpCommand::kChangeFolder:
        setStatusTextPlain("CD " + step.argument);
        if (client_.cwd(step.argument)) return fail("FTP Problem changing directory: " + step.argument);
        return false;
    case FtpCommand::kPut:
        if (hasWildcard(step.argument)) return uploadPattern(step.argument);
        setStatusText("Uploading file: %s", step.argument.c_str());
        if (uploadCopy(step.argument)) return fail("FTP Problem uploading file: " + step.argument);
        return false;
    default: return false;
    }
}

// Goes over the upload steps again and again, with a count-down after each step rather than after
// each pass. With two steps and an interval of 60, each step comes round about every two minutes
// plus transfer time. Setting the interval to 0 cuts the count-down short, but the remaining steps
// of the pass are still uploaded.
bool FtpThread::repeatUploads() {
    do {
        for (const FtpCommand& step : steps_) {
            if (step.code != FtpCommand::kPut) continue;
            // One round is two half-second pauses, so 11 rounds wait about 11 seconds.
            for (int round = 0; round < kBusyWaitRounds && ftpTransferBusy && !stopRequested(); ++round) {
                setStatusTextPlain("FTP wait -");
                pause(500);
                setStatusTextPlain("FTP wait |");
                pause(500);
            }
            // A terminated session does not count as a failed one.
            if (stopRequested()) return false;
            ftpTransferBusy = true;
            bool failed = runFtpCommand(step);
            // Cleared before the result is looked at, so a step that reports failure does not
            // leave the flag set.
            ftpTransferBusy = false;
            if (failed) return true;
            setStatusTextPlain(step.argument);
            pause(200);
            for (int seconds = loopInterval_; seconds > 0 && loopInterval_ != 0 && !stopRequested(); --seconds) {
                setStatusText("FTP wait %d seconds", seconds);
                pause(1000, true);
            }
        }
    } while (loopInterval_ != 0 && !stopRequested());
    return false;
}

int FtpThread::Run() {
    pause(100);
    bool failed = false;
    const std::optional<std::string> stopped = runCaught(QV_HERE, [&] {
        for (size_t i = 0; i < steps_.size() && !failed && !stopRequested(); ++i) {
            const FtpCommand& step = steps_[i];
            if (step.code == FtpCommand::kHost || step.code == FtpCommand::kUser) {
                setStatusTextPlain(step.argument);
                pause(100);
                failed = runFtpCommand(step);
            } else if (step.code == FtpCommand::kPut && loopInterval_ == 0) {
                setStatusTextPlain(step.argument);
                pause(100);
                failed = runFtpCommand(step);
            } else if (step.code == FtpCommand::kPut) {
                // repeatUploads picks the upload steps out of steps_ itself, beginning with this
                // one, so they must not also be run singly by this loop.
                failed = repeatUploads();
                break;  // the repeating part ends the session
            } else {
                failed = runFtpCommand(step);
            }
        }
    });
    if (stopped) failed = fail("FTP stopped: " + *stopped);
    if (!failed) setStatusText("Done FTP.");
    if (client_.isConnected()) client_.quit();
    removeCopies();
    pause(100);
    // result_ is stored before running_ drops to 0, so a caller that sees isRunning() turn false
    // reads the final result.
    result_ = failed ? 1 : 0;
    running_ = 0;
    setStatusTextPlain(failed ? failure_ : std::string());
    return result_;
}

void FtpThread::removeCopies() {
    if (copyFolder_.empty()) return;
    std::error_code ec;
    fs::remove_all(copyFolder_, ec);
    copyFolder_.clear();
}

bool startFtpSession(const std::vector<FtpCommand>& steps, int loopSeconds) {
    // Declared before the lock and therefore destroyed after its release: joining the old
    // session's thread, which may still be setting its last status text, does not hold up other
    // users of the slot.
    std::unique_ptr<FtpThread> finished;
    std::lock_guard lock(ftpThreadMutex);
    if (ftpThread && ftpThread->isRunning()) return false;
    finished = std::move(ftpThread);
    ftpThread = std::make_unique<FtpThread>(steps, loopSeconds);
    ftpThread->Start();
    return true;
}

void closeFtpSession() {
    std::lock_guard lock(ftpThreadMutex);
    if (ftpThread) ftpThread->setLoopInterval(0);
}

void stopFtpSession() {
    std::unique_ptr<FtpThread> session;
    {
        std::lock_guard lock(ftpThreadMutex);
        session = std::move(ftpThread);
    }
    // The destructor terminates the session and waits for its thread.
    session.reset();
}

#pragma once
// The FTP session of a listing: a thread of its own that connects, logs in, changes folder
// and uploads the listed files, once, or with a loop interval again and again until the
// interval is set to 0 ("FTP CLOSE") or the session is terminated (closing the race).
//
// The session works on its own copy of the steps and uploads its own copy of each file,
// made in a folder of this session under "qv_ftp_dir" of the current folder (removed when
// the session ends). A failed step ends the session: the status text keeps the failure,
// which also goes to the event log and a warning box.

#include "messaging/ftp_client.h"
#include "core/ftp_command.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FtpThread {
public:
    FtpThread(std::vector<FtpCommand> steps, int loopSeconds);
    // Terminates a session still running and waits for its thread.
    ~FtpThread();
    FtpThread(const FtpThread&) = delete;
    FtpThread& operator=(const FtpThread&) = delete;

    // Runs the session on a thread of its own.
    void Start();
    // The session itself: 0 when every step succeeded, 1 after a failed step.
    int Run();

    // Set from construction until the session has ended.
    bool isRunning() const { return running_ != 0; }
    int loopInterval() const { return loopInterval_; }
    // 0 ends a repeating session after its current pass.
    void setLoopInterval(int seconds);
    // Ends the session as soon as possible: no more waits, open transfers are cut.
    void terminate();
    // Waits until the session's thread has ended.
    void join();
    // The result of Run; -1 while it has not ended.
    int result() const { return result_; }

private:
    bool runFtpCommand(const FtpCommand& step);
    bool uploadPattern(const std::string& path);
    bool uploadCopy(const std::string& path);
    bool repeatUploads();
    bool fail(const std::string& text);
    // Waits up to ms; returns early when terminated (or, for a count-down, when the loop
    // interval becomes 0).
    void pause(int ms, bool countDown = false);
    bool stopRequested();
    void removeCopies();

    std::atomic<unsigned char> running_{1};
    std::atomic<int> loopInterval_;
    FtpClient client_;
    std::vector<FtpCommand> steps_;
    std::string ftpUserName_;
    std::string copyFolder_;
    std::string failure_;
    std::atomic<int> result_{-1};
    std::mutex waitMutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// The session of the listing runs: one slot, at most one session running at a time. Listing
// runs start and close sessions from the UI thread or a client's protocol thread; closing the
// race stops the session.
// Starts a session with the steps and loop seconds unless the slot's session is still
// running; false then. A finished session in the slot is replaced.
bool startFtpSession(const std::vector<FtpCommand>& steps, int loopSeconds);
// FTP CLOSE: the slot's session ends after its current pass.
void closeFtpSession();
// Closing the race: the slot's session is terminated, waited for and forgotten.
void stopFtpSession();
// Set while a repeating session uploads one file; others wait up to about 11 seconds.
extern std::atomic<bool> ftpTransferBusy;

// The folder of the upload copies, in the current folder.
inline constexpr const char* kFtpCopyFolder = "qv_ftp_dir";

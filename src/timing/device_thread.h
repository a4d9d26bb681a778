#pragma once
// The base of the timing-device worker threads: a thread with a status that its owner can
// ask for and wait on. The thread installs the crash reporter's per-thread handlers when it
// starts. Destroying the object joins a finished thread; the owner stops a thread (through
// its socket, port or stop flag) before destroying it.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class DeviceThread {
public:
    enum Status { Created = 0, Running = 1, Suspended = 2, Finished = 3, Invalid = 4 };

    DeviceThread() = default;
    virtual ~DeviceThread();
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    // Starts the thread, which runs Run().
    void Start();
    Status GetStatus() const { return status_.load(); }
    bool isRunning() const { return GetStatus() == Running; }
    // True when the thread has ended within the milliseconds (at once when it has ended).
    bool waitForEnd(int milliseconds);
    int exitCode() const { return exitCode_.load(); }

    // "Created", "Running", "Suspended", "Finished", "Invalid"; "Unknown" for another value.
    static std::string statusText(int status);

protected:
    virtual int Run() = 0;
    // Waits for the thread to end; every derived destructor calls it first, so that the
    // thread never outlives the members it uses.
    void joinThread();

private:
    void body();

    std::thread thread_;
    std::atomic<Status> status_{Created};
    std::atomic<int> exitCode_{0};
    std::mutex endMutex_;
    std::condition_variable ended_;
};

#pragma once
// Keeps a second process off an open race: an exclusive flock on a lock file beside the
// race's data file. The kernel releases it when the process dies.

#include <string>

namespace platform {

class RaceLock {
public:
    RaceLock() = default;
    ~RaceLock() { release(); }
    RaceLock(const RaceLock&) = delete;
    RaceLock& operator=(const RaceLock&) = delete;

    // Takes the lock on lockFilePath without waiting; false when another holder has it or the
    // file cannot be made.
    bool acquire(const std::string& lockFilePath);
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform

/*
 * Holds the lock through an open descriptor: fd_ is -1 unless the flock succeeded.
 */
#include "platform/race_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

bool RaceLock::acquire(const std::string& lockFilePath) {
    // The earlier lock goes first, so a failed acquire leaves none held.
    release();
    int fd = ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = lockFilePath;
    return true;
}

void RaceLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform

#include "listing/run_output_files.h"

#include "listing/listing_host.h"
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Room is taken a megabyte at a time, not at every buffer written.
constexpr int64_t kRoomStep = 1 << 20;
constexpr size_t kBufferSize = 64 * 1024;

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// Every byte to the descriptor; false (errno set) when a write fails.
bool writeAll(int fd, const char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// One file being written.
struct RunOutputFiles::Sink {
    RunOutputFiles* files = nullptr;
    int fd = -1;
    std::string target;
    // Written beside the target (under a hidden name, never served) and renamed over it at
    // the end; null when written in place.
    std::unique_ptr<platform::AtomicFileWriter> staged;
    // An appended file: its end before the run (cut back to it on failure), or -1.
    off_t keptEnd = -1;
    // An appended file the run made.
    bool made = false;
    bool failed = false;
};

FILE* RunOutputFiles::open(const std::string& path, const char* mode) {
    if (!mode || (mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    const bool append = mode[0] == 'a';
    auto sink = std::make_unique<Sink>();
    sink->files = this;
    sink->target = path;
    struct stat before {};
    const bool exists = ::stat(path.c_str(), &before) == 0;
    if (exists && !S_ISREG(before.st_mode)) {
        // A device or a pipe.
        sink->fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC));
    } else if (append) {
        sink->fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        sink->keptEnd = exists ? before.st_size : 0;
        sink->made = !exists;
        // A file the run appends to counts whole as the run's, from the first time it opens it.
        if (sink->fd >= 0 && exists && room_ && opened_.insert(path).second) {
            room_->replacing(path);
            if (!take(static_cast<size_t>(before.st_size))) {
                ::close(sink->fd);
                errno = ENOSPC;
                return nullptr;
            }
        }
    } else {
        // A link is followed: the file it leads to is replaced, the link stays.
        std::error_code error;
        if (exists) sink->target = fs::canonical(path, error).string();
        if (error) sink->target = path;
        sink->staged = std::make_unique<platform::AtomicFileWriter>(sink->target, 0666);
        if (sink->staged->isOpen()) {
            // Unbuffered: the run's stream buffers, and a failed write says why at once.
            std::setvbuf(sink->staged->file(), nullptr, _IONBF, 0);
            sink->fd = ::fileno(sink->staged->file());
        } else {
            sink->staged.reset();
            // A folder the program may not add to: the file is written in place, as it may be.
            if (errno == EACCES) sink->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        }
        if (sink->fd >= 0 && exists) {
            (void)::fchmod(sink->fd, before.st_mode & 07777);
            if (room_) room_->replacing(sink->target);
        }
        opened_.insert(path);
    }
    if (sink->fd < 0) return nullptr;
    const cookie_io_functions_t io{nullptr, &RunOutputFiles::write, nullptr, &RunOutputFiles::close};
    FILE* file = ::fopencookie(sink.get(), append ? "a" : "w", io);
    if (!file) {
        const int error = errno;
        if (sink->staged) sink->staged->discard();
        else ::close(sink->fd);
        if (!sink->staged && sink->made) ::unlink(sink->target.c_str());
        errno = error;
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
    sink.release();
    return file;
}

ssize_t RunOutputFiles::write(void* cookie, const char* bytes, size_t size) {
    Sink& sink = *static_cast<Sink*>(cookie);
    // Nothing more goes into a file that has failed: 0 tells the stream so.
    if (sink.failed || !sink.files->take(size)) {
        sink.failed = true;
        return 0;
    }
    errno = 0;
    if (!(sink.staged ? sink.staged->write(bytes, size) : writeAll(sink.fd, bytes, size))) {
        sink.failed = true;
        sink.files->fail(fileName(sink.target) + ": " + std::strerror(errno ? errno : ENOSPC));
        return 0;
    }
    return static_cast<ssize_t>(size);
}

int RunOutputFiles::close(void* cookie) {
    std::unique_ptr<Sink> sink(static_cast<Sink*>(cookie));
    RunOutputFiles& files = *sink->files;
    bool whole = !sink->failed;
    if (sink->staged) {
        // Renamed over the target only when written whole: otherwise the target stays as it was.
        if (!whole) {
            sink->staged->discard();
        } else if (!sink->staged->commit(false)) {
            whole = false;
            files.fail(fileName(sink->target) + ": " + std::strerror(errno));
        }
    } else {
        // An appended file goes back to what it held before the run.
        if (!whole && sink->keptEnd >= 0 && !sink->made) (void)::ftruncate(sink->fd, sink->keptEnd);
        if (::close(sink->fd) != 0 && whole) {
            whole = false;
            files.fail(fileName(sink->target) + ": " + std::strerror(errno));
        }
        if (!whole && sink->made) ::unlink(sink->target.c_str());
    }
    if (!whole) return EOF;
    if (files.room_) files.room_->written(sink->target);
    return 0;
}

bool RunOutputFiles::take(size_t size) {
    written_ += static_cast<int64_t>(size);
    if (!room_ || written_ <= taken_) return true;
    const int64_t need = written_ - taken_;
    int64_t step = std::max(need, kRoomStep);
    std::optional<std::string> why = room_->take(step);
    if (why && step > need) {
        step = need;
        why = room_->take(step);
    }
    if (why) {
        written_ -= static_cast<int64_t>(size);
        fail(*why);
        return false;
    }
    taken_ += step;
    return true;
}

void RunOutputFiles::fail(const std::string& why) {
    if (!failure_) failure_ = why;
}

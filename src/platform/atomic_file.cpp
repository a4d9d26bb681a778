#include "platform/atomic_file.h"

#include "platform/disk_forcing_for_tests.h"
#include "platform/file_access.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Off only in a test that asked (disk_forcing_for_tests.h); so are the counts and the failing
// data forcing for.
std::atomic<bool> forcing{true};
std::atomic<bool> dataForcingFails{false};
std::atomic<long> filesForced{0}, dataForced{0}, foldersForced{0};
// The forcing points left before a test's end of the process; 0: none is due.
std::atomic<long> stepsToEnd{0};

// A forcing point: a test may end the process here.
void diskStep() {
    if (stepsToEnd.load(std::memory_order_relaxed) > 0 && stepsToEnd.fetch_sub(1) == 1) ::raise(SIGKILL);
}

std::filesystem::path uniqueSibling(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::string name = ".";
    name += target.filename().string();
    name += ".tmp.";
    name += std::to_string(getpid());
    name += '.';
    name += std::to_string(counter.fetch_add(1));
    return target.parent_path() / name;
}

}  // namespace

void forceWritesToDiskForTests(bool on) { forcing.store(on, std::memory_order_relaxed); }

ForcedWrites forcedWritesForTests() { return {filesForced.load(), dataForced.load(), foldersForced.load()}; }

void failDataForcingForTests(bool on) { dataForcingFails.store(on); }

void endAtDiskStepForTests(long step) { stepsToEnd.store(step, std::memory_order_relaxed); }

bool forceToDisk(int fd) {
    ++filesForced;
    diskStep();
    return !forcing.load(std::memory_order_relaxed) || ::fsync(fd) == 0;
}

bool forceDataToDisk(int fd) {
    ++dataForced;
    diskStep();
    if (dataForcingFails.load(std::memory_order_relaxed)) {
        errno = EIO;
        return false;
    }
    return !forcing.load(std::memory_order_relaxed) || ::fdatasync(fd) == 0;
}

void syncFolder(const std::filesystem::path& folder) {
    ++foldersForced;
    diskStep();
    if (!forcing.load(std::memory_order_relaxed)) return;
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, unsigned mode)
    : target_(std::move(target)), temp_(uniqueSibling(target_)) {
    int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
        file_ = ::fdopen(fd, "wb");
        if (!file_) ::close(fd);
    }
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }

bool AtomicFileWriter::write(const void* data, size_t size) {
    if (!file_) return false;
    if (size && std::fwrite(data, 1, size, file_) != size && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    return !failed_;
}

bool AtomicFileWriter::commit(bool toDisk) {
    if (!file_) return false;
    bool ok = !failed_ && std::fflush(file_) == 0 && (!toDisk || forceToDisk(::fileno(file_)));
    int error = ok ? 0 : failed_ ? error_ : errno;
    if (std::fclose(file_) != 0) {
        if (ok) error = errno;
        ok = false;
    }
    file_ = nullptr;
    if (ok) diskStep();
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp_.c_str());
        if (error != 0) errno = error;
        return false;
    }
    if (toDisk) syncFolder(target_.parent_path());
    return true;
}

void AtomicFileWriter::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        ::unlink(temp_.c_str());
    }
}

namespace {

// Writes every byte to the descriptor; false when a write fails.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool writeFileSynced(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return false;
    // The first failure says why.
    bool ok = writeAll(fd, bytes) && forceToDisk(fd);
    const int error = ok ? 0 : errno;
    ok = ::close(fd) == 0 && ok;
    if (error != 0) errno = error;
    return ok;
}

bool diskFull(int error) { return error == ENOSPC || error == EDQUOT; }

bool appendToFile(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
    AtomicFileWriter writer(target, mode);
    return writer.write(bytes) && writer.commit();
}

bool replaceFileUnforced(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
    AtomicFileWriter writer(target, mode);
    return writer.write(bytes) && writer.commit(false);
}

bool copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    FILE* in = openFile(from.string(), "rb");
    if (!in) return false;
    AtomicFileWriter out(to);
    bool ok = out.isOpen();
    char buffer[65536];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = out.write(buffer, n);
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok && out.commit();
}

}  // namespace platform

/*
 * Lays a tmpfs of a chosen size over a folder and copies the folder's files into it, so that
 * writes there can run out of space. A filler file takes up the free space and its removal gives
 * it back; unmounting uncovers the folder as it was before.
 */
#include "support/small_disk.h"

#include "support/test_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace qvtest {

namespace {

constexpr const char* kFiller = "small-disk-filler";

}  // namespace

SmallDisk::SmallDisk(fs::path folder, size_t bytes) : folder_(std::move(folder)) {
    // What the folder holds goes back in once the disk is mounted over it.
    std::map<fs::path, std::string> kept;
    // Read before the mount, which hides the folder's own files. Only regular files are kept, and
    // they must fit in the new size.
    std::error_code error;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder_, error))
        if (e.is_regular_file()) kept[fs::relative(e.path(), folder_)] = readFile(e.path());
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_ = std::string("a small file system cannot be mounted here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
    for (const auto& [name, content] : kept) writeFile(folder_ / name, content);
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH lets the unmount succeed while files on the disk are still open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::fill() {
    if (!mounted_) return false;
    const int fd = ::open((folder_ / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    static const std::string block(4096, 'f');
    // A short write counts as progress, so the loop goes on to the last bytes, until a write
    // fails.
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n > 0) continue;
        // Tested before close, which may change errno.
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }
}

void SmallDisk::release() {
    std::error_code error;
    fs::remove(folder_ / kFiller, error);
}

// Without a mount this reports the file system the folder lies on; -1 means the query failed.
long long SmallDisk::freeBytes() const {
    struct statvfs disk {};
    if (::statvfs(folder_.c_str(), &disk) != 0) return -1;
    return static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
}

}  // namespace qvtest

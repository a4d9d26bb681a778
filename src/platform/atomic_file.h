#pragma once
// Commit-on-finish file writes: output goes to a sibling temporary file that only
// commit() renames over the target. A writer dropped without commit leaves the target as it was.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class AtomicFileWriter {
public:
    // mode: the permission bits of the new file (before the umask).
    explicit AtomicFileWriter(std::filesystem::path target, unsigned mode = 0644);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False when the temporary file could not be created.
    bool isOpen() const { return file_ != nullptr; }
    FILE* file() { return file_; }

    bool write(std::string_view bytes);
    bool write(const void* data, size_t size);

    // Flushes to disk and renames the temporary file over the target. False on any failure
    // (errno saying why), in which case the target is unchanged and the temporary file removed. Without
    // `toDisk` nothing is forced to the disk: the program's end leaves the old file or the new
    // one, a power failure perhaps an empty one.
    bool commit(bool toDisk = true);
    // Drops the temporary file; the target stays as it was.
    void discard();

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temp_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    FILE* file_ = nullptr;
    bool failed_ = false;
    int error_ = 0;  // why the first write failed
};

// Forces the folder's entries (new files, renames, removals) to the disk.
void syncFolder(const std::filesystem::path& folder);

// Forces what was written through the descriptor to the disk: all of it (forceToDisk), or
// its bytes and what reading them back needs (forceDataToDisk). False when the disk says it
// could not. The race's files and the read journal are forced through these and syncFolder.
[[nodiscard]] bool forceToDisk(int fd);
[[nodiscard]] bool forceDataToDisk(int fd);

// Writes the file in place, replacing it, and forces its bytes to the disk (not its folder
// entry: syncFolder). False when it could not be written whole, errno saying why.
bool writeFileSynced(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// Appends the bytes at the file's end in appending writes (the file made with `mode` when
// missing), without holding it open. False when they could not be written whole.
bool appendToFile(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// Whether a write's failure (its errno) is a full disk, or the user's full share of it.
bool diskFull(int error);

// Writes the whole content atomically; false on failure (the old file then stays).
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);
// The same without forcing it to the disk (commit without toDisk): for a file whose caller
// forces it later, before anything depends on it.
bool replaceFileUnforced(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);

// Copies the file through a temporary file, so an old copy stays until the new one is whole.
// False when the source cannot be read or the copy cannot be written.
bool copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform

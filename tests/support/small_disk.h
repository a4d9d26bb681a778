#pragma once
// A small file system of its own (tmpfs) mounted on a folder for the life of the object, so
// that a test can fill the disk a race lives on; what the folder held is kept. Mounting needs
// the right to mount (root, as CI runs the tests); where it cannot be made, mounted() is false
// and the test says why it is skipped.

#include <cstddef>
#include <filesystem>
#include <string>

namespace qvtest {

class SmallDisk {
public:
    SmallDisk(std::filesystem::path folder, size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted.
    const std::string& why() const { return why_; }
    // Takes the disk's last free byte with a file of its own; false when it could not.
    bool fill();
    // Gives back what fill() took.
    void release();
    // The bytes free on the disk.
    long long freeBytes() const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace qvtest

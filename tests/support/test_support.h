#pragma once
// Helpers shared by the test programs.

#include <filesystem>
#include <string>

namespace qvtest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The folder with a trailing '/', as the program's folder paths are kept.
    std::string folder() const { return path_.string() + "/"; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Changes the current folder for the life of the object.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();

private:
    std::filesystem::path previous_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::filesystem::path fixturePath(const std::string& relative);
// Copies a fixture folder into dest.
void copyFixture(const std::string& relative, const std::filesystem::path& dest);

// A text setting in the program's settings store for the life of the object.
class ScopedSetting {
public:
    ScopedSetting(std::string name, const std::string& value);
    ~ScopedSetting();
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    std::string name_;
};

// The Debian python3 (with its packages), for tests that check against an independent peer.
std::string systemPython();

}  // namespace qvtest

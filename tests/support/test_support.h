#pragma once
// Helpers shared by the test programs.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qvtest {

// A fresh folder under the system's temporary folder, removed with everything in it. It lies
// in a sentinel folder made for it alone, so a path that climbs out of it ("../x") stays
// inside what the test made and is removed with it, and outside() shows it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The folder around path(), for a test to name as "elsewhere".
    std::filesystem::path sentinel() const { return path_.parent_path(); }
    // What lies in the sentinel folder beside path(): written outside the folder.
    std::vector<std::string> outside() const;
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
// A race's data file, one record a line without its CR LF (record 0 first).
std::vector<std::string> dataFileRecords(const std::filesystem::path& path);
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

// Waits until the condition holds, checking every few milliseconds; false when it still did
// not after the limit.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Waits for a child process to end; one still running after the limit is killed, and the wait
// fails. status is waitpid's.
bool waitForChild(pid_t pid, int& status, std::chrono::milliseconds limit);

// Starts a program with posix_spawn (nothing runs between fork and exec, so a test process
// with threads cannot hang its child on a lock another thread held): argv[0] is the program,
// settings are "NAME=value" entries added to (or replacing in) this process's environment,
// the child starts in folder (this one's when empty) with its output and errors in the file
// outputFile (inherited when empty). The child's pid, or -1.
pid_t spawnProgram(const std::vector<std::string>& argv, const std::vector<std::string>& settings = {},
                   const std::string& folder = "", const std::string& outputFile = "");

// The Debian python3 (with its packages), for tests that check against an independent peer.
std::string systemPython();

}  // namespace qvtest

#pragma once
// The file work of opening a race, apart from its windows: the race's folder and name from
// the path of its form, the write-and-read test of the folders, the banner of the ignored
// chip reads, and the removal of the last listing run's merge problems.

#include <string>

struct RacePath {
    std::string folder;  // absolute, ending in '/'
    std::string name;    // the form's file name without its extension
};

// The form's path as the race is known by: absolute (a relative path is taken from the current
// folder), without "." and "..", an existing file named as it is on disk.
std::string fullFormPath(const std::string& path);

// The folder and name of the race whose form is at `path`. A relative path is taken from the
// current folder; an existing form is named as it is on disk (whatever the case given); the
// extension is the part of the file name after its last dot.
RacePath splitRacePath(const std::string& path);

// One write-and-read test: writes "Permission test 123 !" to the file, reads it back and
// deletes it. On failure logs and shows why (the folder text names the folder) and returns
// false; a full disk is told in a notice, and the test passes.
[[nodiscard]] bool checkWriteRead(const std::string& file, const std::string& folderText);

// The write-and-read test of the current folder, then of the race folder.
[[nodiscard]] bool checkPermissionAccess();

// Appends "========== <date and time> ==========" to IgnoredRawChipReads.txt of the race folder.
void stampIgnoredReadsLog();

// Deletes MergeProb.txt of the folder, if there is one.
void deleteMergeProblems(std::string folder);

inline constexpr const char* kPermissionTestFile = "permission_test.txt";
inline constexpr const char* kPermissionTestText = "Permission test 123 !";
inline constexpr const char* kIgnoredReadsFile = "IgnoredRawChipReads.txt";
inline constexpr const char* kMergeProblemsFile = "MergeProb.txt";

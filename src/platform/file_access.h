#pragma once
// File access for race folders copied from Windows, where names differ from the files only
// in case: opening an existing file falls back to a case-insensitive match of its name in
// its folder. New files are created with the name as given.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The path as it exists on disk: the path itself when it exists, else the first entry of its
// folder whose name matches without case (folders along the way matched the same way).
// The path unchanged when nothing matches.
std::string resolveExistingPath(const std::string& path);

// fopen with the fallback above for modes that read or update an existing file ("r", "r+",
// "a", "a+", with or without "b"/"t"); "w" modes create the file under the name as given,
// or over an existing file that matches without case. The "t" flag is accepted and ignored.
FILE* openFile(const std::string& path, const char* mode);

bool fileExists(const std::string& path);

// Where the path really leads, every link followed (of a path that does not exist yet, the
// links of its part that does), as a path inside the folder (whose own links are followed
// too): "a/b.txt". nullopt when it leads outside the folder, to the folder itself, or ends
// in a link that leads nowhere.
std::optional<std::filesystem::path> realPathInside(const std::string& folder, const std::string& path);

// A folder of the system's temporary folder that only this user may enter, made at the first
// call and removed when the program ends: files of fixed names that the program writes there
// cannot be met by a link another user planted. The temporary folder itself when it cannot
// be made.
std::filesystem::path privateTemporaryFolder();

}  // namespace platform

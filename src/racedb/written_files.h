#pragma once
// The record of the files one kind of writer wrote in a folder (the listing runs, the
// workstations' uploads): a hidden file of the folder, one line per file:
//   <size> <modification time in nanoseconds> <path inside the folder>
// A file counts as that writer's only while it is as the writer left it (same size and
// modification time): a file the timer changed or put there by hand is not. Every change of
// a record is made under one lock of the process and written atomically.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WrittenFile {
    std::string inside;  // '/' separators
    uint64_t size = 0;
    int64_t modified = 0;
    bool operator==(const WrittenFile&) const = default;
};

// The lines of a record; lines that are not whole are left out.
std::vector<WrittenFile> parseWrittenFiles(std::string_view text);
std::string writtenFilesText(const std::vector<WrittenFile>& files);

inline constexpr const char* kListingOutputsRecord = ".listing_outputs";
inline constexpr const char* kUploadsRecord = ".uploads";

class WrittenFiles {
public:
    // folder: the folder the files lie in; record: the record's name in it.
    WrittenFiles(std::string folder, std::string record);

    // Notes each file (a path that really lies inside the folder) as it is now; files that
    // are gone are left out, and so are noted files that are gone or changed since.
    // False when the record could not be written.
    bool note(const std::vector<std::string>& paths);
    // Whether the file (a real path) is as this writer left it.
    bool wroteIt(const std::string& path) const;
    // The files of the record that are still as the writer left them.
    std::vector<WrittenFile> current() const;

private:
    std::optional<WrittenFile> stamp(const std::string& path) const;
    std::vector<WrittenFile> read() const;

    std::string folder_;
    std::string record_;
};

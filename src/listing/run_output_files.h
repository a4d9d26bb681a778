#pragma once
// The files a listing run writes (its output, its export and team files, the merge problems),
// opened through the run: a file is replaced only once it is written whole (it is written
// beside its target and renamed over it when closed; a failed write leaves the old file), an
// appended file is cut back to its old end when the write fails, and what is written counts
// against the run's room (listing_host.h: a client's run writes only what its server's room
// for workstations allows; a file it appends to counts whole). The first failure is kept: a run whose files were not all written
// whole is never reported as written. A device or a pipe is written as it is.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

class OutputRoom;

class RunOutputFiles {
public:
    // room: the room the files may take; null for what the disk has.
    explicit RunOutputFiles(OutputRoom* room = nullptr) : room_(room) {}
    RunOutputFiles(const RunOutputFiles&) = delete;
    RunOutputFiles& operator=(const RunOutputFiles&) = delete;

    // Opens the file for the run with an fopen mode ("w", "a", with or without "b"); null
    // (errno set) when it cannot be opened. Closed with fclose, which finishes it.
    FILE* open(const std::string& path, const char* mode);

    // Why a file of the run could not be written whole; nullopt while every one was.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    struct Sink;
    static ssize_t write(void* cookie, const char* bytes, size_t size);
    static int close(void* cookie);
    // Takes room for `size` more bytes; false (failure set) when there is none.
    bool take(size_t size);
    void fail(const std::string& why);

    OutputRoom* const room_;
    int64_t written_ = 0;
    int64_t taken_ = 0;
    // The files the run has opened: what they hold is the run's own.
    std::set<std::string> opened_;
    std::optional<std::string> failure_;
};

#pragma once
// The places file of an event, <event>.PLC beside its result files: which places hold a
// runner and a time that came together from one read (and the other flags of each place).
// The result files keep their formats; this file says what they cannot. It names the finish
// order and the times it was written with (their counts and checksums): read beside files
// that hold anything else (an older program wrote them, or one was written without it), it is
// not used, and the event's places are the two lists paired by place, as they always were.
//
// The file: "QVPL", the version byte 1, then 32-bit little-endian numbers: the finishers, the
// checksum of the finish order, the times, the checksum of the times, the places n; then n
// flag bytes (place 1 first) and the checksum of everything before it. Checksums are FNV-1a
// of the entries as 32-bit little-endian numbers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PlacesFile {
    int finishers = 0;
    uint32_t finishSum = 0;
    int times = 0;
    uint32_t timesSum = 0;
    std::vector<unsigned char> flags;  // place 1 first
};

// The checksum of entries as the file names them.
uint32_t placesEntriesSum(std::span<const int> entries);
// The file's bytes for the finish order, the times and the flags of places 1 .. n.
std::string placesFileBytes(std::span<const int> fins, std::span<const int> times,
                            std::span<const unsigned char> flags);
// The file read back; nullopt when it is not whole or not of this form.
std::optional<PlacesFile> parsePlacesFile(std::string_view bytes);
// True when the file was written with exactly these finish order and times.
bool placesFileMatches(const PlacesFile& file, std::span<const int> fins, std::span<const int> times);

#include "racedb/places_file.h"

#include "racedb/read_journal.h"
#include "racedb/results_store_interface.h"

#include <algorithm>

namespace {

constexpr std::string_view kMagic = "QVPL";
constexpr char kVersion = 1;
constexpr size_t kHeader = 4 + 1 + 5 * 4;

void putU32(std::string& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}

uint32_t getU32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(b)]);
    return v;
}

}  // namespace

uint32_t placesEntriesSum(std::span<const int> entries) {
    std::string bytes;
    bytes.reserve(entries.size() * 4);
    for (int e : entries) putU32(bytes, static_cast<uint32_t>(e));
    return journalChecksum(bytes);
}

std::string placesFileBytes(std::span<const int> fins, std::span<const int> times,
                            std::span<const unsigned char> flags) {
    std::string out(kMagic);
    out.push_back(kVersion);
    putU32(out, static_cast<uint32_t>(fins.size()));
    putU32(out, placesEntriesSum(fins));
    putU32(out, static_cast<uint32_t>(times.size()));
    putU32(out, placesEntriesSum(times));
    putU32(out, static_cast<uint32_t>(flags.size()));
    for (unsigned char f : flags) out.push_back(static_cast<char>(f & kPlaceFlagsKnown));
    putU32(out, journalChecksum(out));
    return out;
}

std::optional<PlacesFile> parsePlacesFile(std::string_view bytes) {
    if (bytes.size() < kHeader + 4 || bytes.substr(0, 4) != kMagic || bytes[4] != kVersion) return std::nullopt;
    const size_t body = bytes.size() - 4;
    if (journalChecksum(bytes.substr(0, body)) != getU32(bytes, body)) return std::nullopt;
    PlacesFile file;
    const uint32_t finishers = getU32(bytes, 5), times = getU32(bytes, 13), places = getU32(bytes, 21);
    if (finishers > 0x7FFFFFFF || times > 0x7FFFFFFF || places != body - kHeader) return std::nullopt;
    file.finishers = static_cast<int>(finishers);
    file.finishSum = getU32(bytes, 9);
    file.times = static_cast<int>(times);
    file.timesSum = getU32(bytes, 17);
    file.flags.assign(bytes.begin() + kHeader, bytes.begin() + static_cast<std::ptrdiff_t>(body));
    for (unsigned char& f : file.flags) f &= kPlaceFlagsKnown;
    return file;
}

bool placesFileMatches(const PlacesFile& file, std::span<const int> fins, std::span<const int> times) {
    return file.finishers == static_cast<int>(fins.size()) && file.times == static_cast<int>(times.size()) &&
           file.finishSum == placesEntriesSum(fins) && file.timesSum == placesEntriesSum(times);
}

/*
 * Converts integers with shifts instead of copying memory, so the byte order is the same on every
 * machine. All writers go through appendInt and all readers through readInt, which must stay exact
 * inverses.
 */
#include "core/protocol/wire_ints.h"

namespace protocol {

void appendInt(std::string& out, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    // 258 becomes 02 01 00 00, and -2 becomes FE FF FF FF.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

std::string intBytes(int32_t value) {
    std::string out;
    appendInt(out, value);
    return out;
}

std::string intArrayBytes(const int* values, size_t count) {
    std::string out;
    out.reserve(count * kIntSize);
    for (size_t i = 0; i < count; ++i) appendInt(out, values[i]);
    return out;
}

std::string intArrayBytes(const std::vector<int>& values) { return intArrayBytes(values.data(), values.size()); }

int32_t readInt(const void* bytes) {
    // Unsigned bytes keep values above 127 from sign-extending into the higher bytes.
    const auto* b = static_cast<const unsigned char*>(bytes);
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

// The caller must supply count * 4 readable bytes; nothing here checks the length.
std::vector<int> readIntArray(const void* bytes, size_t count) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::vector<int> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = readInt(b + i * kIntSize);
    return out;
}

}  // namespace protocol

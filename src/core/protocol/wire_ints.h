#pragma once
// Binary integers of the client/server protocol: 4 bytes, two's complement, least
// significant byte first. Arrays are integers one after another, without a count.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace protocol {

inline constexpr size_t kIntSize = 4;

// The 4 bytes of one integer.
std::string intBytes(int32_t value);
// Appends the 4 bytes of one integer.
void appendInt(std::string& out, int32_t value);
// The integers one after another.
std::string intArrayBytes(const int* values, size_t count);
std::string intArrayBytes(const std::vector<int>& values);
// The integer in the first 4 bytes.
int32_t readInt(const void* bytes);
// The integers of a block whose size is a multiple of 4.
std::vector<int> readIntArray(const void* bytes, size_t count);

}  // namespace protocol

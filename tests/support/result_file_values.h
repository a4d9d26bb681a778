#pragma once
// The values of a result file as stored: 2-byte record numbers (.FN2) or 4-byte times (.TM4),
// little-endian and signed.

#include "support/test_support.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qvtest {

inline std::vector<int> resultFileValues(const std::filesystem::path& file, size_t size) {
    const std::string bytes = readFile(file);
    std::vector<int> values;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        if (size == 2) {
            int16_t v = 0;
            std::memcpy(&v, bytes.data() + at, 2);
            values.push_back(v);
        } else {
            int32_t v = 0;
            std::memcpy(&v, bytes.data() + at, 4);
            values.push_back(v);
        }
    }
    return values;
}

}  // namespace qvtest

#include "support/log_records.h"

#include "core/event_log.h"
#include "core/log_cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace qvtest {

namespace {

uint32_t u32At(const std::string& bytes, size_t pos) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[pos + i]);
    return v;
}

}  // namespace

std::vector<Record> splitRecords(const std::string& bytes) {
    std::vector<Record> records;
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 4) throw std::runtime_error("truncated record at " + std::to_string(pos));
        uint32_t first = u32At(bytes, pos);
        if (first == kLogPlainMarker && bytes.compare(pos + 4, 4, "=== ") == 0) {
            size_t end = bytes.find(" ===", pos + 8);
            if (end == std::string::npos) throw std::runtime_error("unterminated stop record");
            records.push_back({Record::Stop, bytes.substr(pos + 4, end + 4 - (pos + 4))});
            pos = end + 4;
        } else if (first == kLogPlainMarker) {
            uint32_t n = u32At(bytes, pos + 4);
            if (pos + 8 + n > bytes.size()) throw std::runtime_error("truncated plain record");
            records.push_back({Record::Plain, bytes.substr(pos + 8, n)});
            pos += 8 + n;
        } else {
            if (pos + 4 + first > bytes.size()) throw std::runtime_error("truncated encrypted record");
            records.push_back({Record::Encrypted, bytes.substr(pos + 4, first)});
            pos += 4 + first;
        }
    }
    return records;
}

std::vector<std::string> decryptLines(const std::vector<Record>& records, const std::string& date) {
    LogCipher cipher;
    std::string info;
    EXPECT_EQ(cipher.init(date.empty() ? Log::timeStamp("%F") : date, info), 0) << info;
    std::vector<std::string> lines;
    for (const auto& r : records) {
        if (r.kind != Record::Encrypted) continue;
        std::string line;
        EXPECT_EQ(cipher.decrypt(r.payload, line, info), 0) << info;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qvtest

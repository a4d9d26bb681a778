#pragma once
// Reads the event log's files back: records split by their markers and lengths, and the
// encrypted lines decrypted with the configured key of the day.

#include <string>
#include <vector>

namespace qvtest {

struct Record {
    enum Kind { Encrypted, Plain, Stop } kind;
    std::string payload;
};

// Splits a log file into its records (a file without bare records); throws on a torn file.
std::vector<Record> splitRecords(const std::string& bytes);
// The plain lines of the encrypted records, with the key of the given day ("YYYY-MM-DD";
// today when empty).
std::vector<std::string> decryptLines(const std::vector<Record>& records, const std::string& date = {});

}  // namespace qvtest

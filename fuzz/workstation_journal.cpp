// A workstation's read journal left by a crash or an outage, as its race's opening reads it:
// the records up to the first one cut off or damaged, then what they hold to put back: the
// reads on their way the server has not taken (each id once) and the records to parse again
// after the last poll's end. The first byte chooses what the rest is, as for read_journal:
// even, the file as it stands; odd, the records' payloads separated by "\n--\n", framed here
// with their checksums so that a mutation reaches the payloads' readers.

#include "fuzz_support.h"

#include "client/core/workstation_journal.h"
#include "racedb/read_journal.h"

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kHeader = "Quoravel read journal 1\n";
constexpr std::string_view kSeparator = "\n--\n";

std::string framed(std::string_view payloads) {
    std::string journal(kHeader);
    while (!payloads.empty()) {
        const size_t end = payloads.find(kSeparator);
        journal += journalRecord(payloads.substr(0, end));
        payloads.remove_prefix(end == std::string_view::npos ? payloads.size() : end + kSeparator.size());
    }
    return journal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = qvfuzz::textOf(data + 1, size - 1);
    const std::string journal = (data[0] & 1) ? framed(rest) : std::string(rest);
    std::vector<std::string> records;
    for (JournalEntry& entry : parseJournal(journal)) records.push_back(std::move(entry.payload));
    const JournalPutBack back = workstationPutBack(records);
    std::set<std::string> ids;
    for (const JournalSentRead& read : back.sent)
        if (!ids.insert(read.id).second) std::abort();
    for (const std::string& record : back.parse)
        if (!parsedAgain(record)) std::abort();
    return 0;
}

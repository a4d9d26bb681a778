// The replies a workstation reads to its "Results" requests: numbers, places, a device read's
// answer, range copies of entries and keys, change answers and whole stores, and the rule that tells a refusal from
// data. The first byte picks the size the reader expects; the rest is the reply. What the
// readers give back must have the shape that was asked for.

#include "core/protocol/results_replies.h"
#include "core/protocol/wire_ints.h"

#include <cstdlib>
#include <string_view>

using namespace protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t expected = data[0] % 16;
    const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);

    for (bool quiet : {false, true}) {
        BlockProgress p = blockProgress(reply, expected, quiet);
        if (p == BlockProgress::Whole && reply.size() != expected) std::abort();
        if (p == BlockProgress::Refusal && (!quiet || reply != "NAK")) std::abort();
        if (p == BlockProgress::More && quiet && reply.size() >= expected && !mayBeRefusal(reply)) std::abort();
    }
    if (mayBeRefusal(reply) && blockQuietReadLimit(reply, expected) == 0) std::abort();
    if (blockFirstRead(expected) > expected) std::abort();

    if (parseResultsNumber(reply).has_value() != (reply.size() == kIntSize)) std::abort();
    if (parseResultsPlace(reply).has_value() != (reply.size() == 2 * kIntSize)) std::abort();
    if (std::optional<StoredReadReply> stored = parseStoredReadReply(reply)) {
        if (reply.size() != kStoredReadReplySize || storedReadReplyBytes(*stored) != reply) std::abort();
        if (stored->answer < 0 && storedReadRefusalText(stored->answer).empty()) std::abort();
    } else if (reply.size() == kStoredReadReplySize) {
        std::abort();
    }
    const int count = static_cast<int>(expected);
    if (std::optional<std::vector<int>> v = parseResultsNumbers(reply, count); v && v->size() != expected) std::abort();
    if (std::optional<std::string> k = parseResultsKeys(reply, count, 5); k && k->size() != expected * 5) std::abort();
    if (std::optional<std::string> k = parseResultsSearchKeys(reply, count, 3); k && k->size() != expected * 3)
        std::abort();
    (void)resultsChangeDone(reply);

    if (std::optional<ResultsSnapshot> s = parseResultsSnapshot(reply)) {
        for (const std::vector<int>* a : {&s->finorder, &s->timing}) {
            if (a->empty() || (*a)[0] < 0 || static_cast<size_t>((*a)[0]) >= a->size()) std::abort();
            if ((*a)[0] > kMaxResultsSnapshotEntries) std::abort();
        }
        if (s->finorder[0] != s->timing[0]) std::abort();
    }

    if (std::optional<std::string> r = resultsRequest(reply, "getN_bibs", {std::string(reply)})) {
        if (r->size() > kResultsRequestLimit) std::abort();
        for (char c : *r)
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
    return 0;
}

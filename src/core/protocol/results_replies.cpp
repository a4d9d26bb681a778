#include "core/protocol/results_replies.h"

#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"

#include <algorithm>

namespace protocol {

namespace {

// A field that would split or end the request early.
bool unsafeField(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return c == '|' || static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

std::optional<std::string> resultsRequest(std::string_view event, std::string_view operation,
                                          const std::vector<std::string>& fields, size_t limit) {
    if (event.empty() || unsafeField(event) || operation.empty() || unsafeField(operation)) return std::nullopt;
    std::string request = std::string(kResults) + "|" + std::string(event) + "|" + std::string(operation);
    for (const std::string& f : fields) {
        if (unsafeField(f)) return std::nullopt;
        request += "|" + f;
    }
    if (request.size() > limit) return std::nullopt;
    return request;
}

size_t blockFirstRead(size_t expected) { return std::min<size_t>(expected, 3); }

bool mayBeRefusal(std::string_view received) {
    const std::string_view nak = kNak;
    return !received.empty() && received.size() <= nak.size() && nak.substr(0, received.size()) == received;
}

BlockProgress blockProgress(std::string_view received, size_t expected, bool quiet) {
    if (mayBeRefusal(received)) {
        // Only the server's silence after it tells "NAK" (or a part of it) from data.
        if (!quiet) return BlockProgress::More;
        if (received == kNak) return BlockProgress::Refusal;
        return received.size() == expected ? BlockProgress::Whole : BlockProgress::Wrong;
    }
    if (received.size() == expected) return BlockProgress::Whole;
    return received.size() < expected ? BlockProgress::More : BlockProgress::Wrong;
}

size_t blockQuietReadLimit(std::string_view received, size_t expected) {
    // One byte beyond the longer of the block and "NAK" shows a reply that went on.
    const size_t longer = std::max(expected, std::string_view(kNak).size());
    return longer + 1 - std::min(received.size(), longer);
}

std::optional<int> parseResultsNumber(std::string_view reply) {
    if (reply.size() != kIntSize) return std::nullopt;
    return readInt(reply.data());
}

std::optional<ResultsPlace> parseResultsPlace(std::string_view reply) {
    if (reply.size() != 2 * kIntSize) return std::nullopt;
    return ResultsPlace{readInt(reply.data()), readInt(reply.data() + kIntSize)};
}

std::string storedReadReplyBytes(const StoredReadReply& reply) {
    return intArrayBytes({reply.answer, reply.kind, reply.record, reply.time});
}

std::optional<StoredReadReply> parseStoredReadReply(std::string_view reply) {
    if (reply.size() != kStoredReadReplySize) return std::nullopt;
    const std::vector<int> n = readIntArray(reply.data(), 4);
    return StoredReadReply{n[0], n[1], n[2], n[3]};
}

std::string storedReadRefusalText(int answer) {
    switch (answer) {
    case kReadRefusedRecord: return "the race holds no such runner";
    case kReadRefusedTime: return "its time is negative";
    case kReadRefusedKind: return "the server knows no read of its kind";
    default: return "the server refused it (" + std::to_string(answer) + ")";
    }
}

std::optional<std::vector<int>> parseResultsNumbers(std::string_view reply, int count) {
    if (count < 0 || count > kMaxResultsRangeEntries || reply.size() != static_cast<size_t>(count) * kIntSize)
        return std::nullopt;
    return readIntArray(reply.data(), static_cast<size_t>(count));
}

std::optional<size_t> resultsKeysSize(int count, int length) {
    if (count < 0 || count > kMaxResultsRangeEntries || length < 0 || length > 255) return std::nullopt;
    return static_cast<size_t>(count) * static_cast<size_t>(length);
}

std::optional<std::string> parseResultsKeys(std::string_view reply, int count, int length) {
    std::optional<size_t> size = resultsKeysSize(count, length);
    if (!size || reply.size() != *size) return std::nullopt;
    return std::string(reply);
}

std::optional<std::string> parseResultsSearchKeys(std::string_view reply, int count, int length) {
    if (reply.empty() || reply.back() != '\0') return std::nullopt;
    return parseResultsKeys(reply.substr(0, reply.size() - 1), count, length);
}

bool resultsChangeDone(std::string_view reply) { return reply == kAck; }

std::optional<int> parseSnapshotCount(std::string_view fourBytes) {
    std::optional<int> count = parseResultsNumber(fourBytes);
    if (!count || *count < 0 || *count > kMaxResultsSnapshotEntries) return std::nullopt;
    return count;
}

void settleSnapshotCounts(ResultsSnapshot& s) {
    if (s.finorder.empty() || s.timing.empty()) return;
    const int n = std::min(s.finorder[0], s.timing[0]);
    s.finorder[0] = s.timing[0] = n;
}

std::optional<ResultsSnapshot> parseResultsSnapshot(std::string_view reply) {
    ResultsSnapshot snapshot;
    for (std::vector<int>* array : {&snapshot.finorder, &snapshot.timing}) {
        std::optional<int> count = parseSnapshotCount(reply.substr(0, std::min(reply.size(), kIntSize)));
        if (!count) return std::nullopt;
        const size_t bytes = (static_cast<size_t>(*count) + 1) * kIntSize;
        if (reply.size() < bytes) return std::nullopt;
        *array = readIntArray(reply.data(), static_cast<size_t>(*count) + 1);
        reply.remove_prefix(bytes);
    }
    if (!reply.empty()) return std::nullopt;
    settleSnapshotCounts(snapshot);
    return snapshot;
}

}  // namespace protocol

#include "client/core/results_requests.h"

#include "client/core/tcp_client.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/record_replies.h"
#include "core/protocol/wire_ints.h"

#include <algorithm>

using namespace protocol;

namespace {

// A block of known size, or the server's refusal of it.
struct Block {
    enum class Kind { Whole, Refused, Failed } kind;
    std::string bytes;
};

// Reads a block of `expected` bytes; "NAK" followed by silence is a refusal.
Block readBlock(LinkExchange& link, size_t expected) {
    std::optional<std::string> got = link.receiveExact(blockFirstRead(expected));
    if (!got) return {Block::Kind::Failed, {}};
    std::string bytes = std::move(*got);
    for (;;) {
        switch (blockProgress(bytes, expected, false)) {
        case BlockProgress::Whole: return {Block::Kind::Whole, std::move(bytes)};
        case BlockProgress::Refusal: return {Block::Kind::Refused, {}};
        case BlockProgress::Wrong: link.fail("a results reply went beyond its size"); return {Block::Kind::Failed, {}};
        case BlockProgress::More: break;
        }
        if (mayBeRefusal(bytes)) {
            std::optional<std::string> more = link.receiveUntilQuiet(blockQuietReadLimit(bytes, expected));
            if (!more) return {Block::Kind::Failed, {}};
            if (more->empty()) {
                switch (blockProgress(bytes, expected, true)) {
                case BlockProgress::Whole: return {Block::Kind::Whole, std::move(bytes)};
                case BlockProgress::Refusal: return {Block::Kind::Refused, {}};
                default: link.fail("a results reply came short"); return {Block::Kind::Failed, {}};
                }
            }
            bytes += *more;
            continue;
        }
        std::optional<std::string> rest = link.receiveExact(expected - bytes.size());
        if (!rest) return {Block::Kind::Failed, {}};
        bytes += *rest;
    }
}

// Sends the request and reads a block of `expected` bytes as one exchange; a refusal of a
// change is told as the link tells refusals (`tellRefusal`).
Block exchangeBlock(TCPClient& link, const std::string& request, size_t expected, bool tellRefusal = false) {
    Block block = link.exchange([&](LinkExchange& x) {
        if (!x.send(request)) return Block{Block::Kind::Failed, {}};
        Block read = readBlock(x, expected);
        if (tellRefusal && read.kind == Block::Kind::Refused) x.refused(request);
        return read;
    });
    if (block.kind == Block::Kind::Refused)
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server refused \"" + request + "\"");
    return block;
}

// One array of a whole store: its count, checked before anything is allocated, then the
// entries as they arrive.
std::optional<std::vector<int>> readSnapshotArray(LinkExchange& x, bool first, bool& refused) {
    std::optional<int> count;
    if (first) {
        Block head = readBlock(x, kIntSize);
        refused = head.kind == Block::Kind::Refused;
        if (head.kind != Block::Kind::Whole) return std::nullopt;
        count = parseSnapshotCount(head.bytes);
        if (!count) {
            x.fail("a results store of " + std::to_string(readInt(head.bytes.data())) + " entries");
            return std::nullopt;
        }
    } else {
        // The second array follows the first without a refusal of its own.
        std::optional<std::string> head = x.receiveExact(kIntSize);
        if (!head) return std::nullopt;
        count = parseSnapshotCount(*head);
        if (!count) {
            x.fail("a results store of " + std::to_string(readInt(head->data())) + " entries");
            return std::nullopt;
        }
    }
    std::vector<int> values{*count};
    constexpr size_t kChunk = 16384;
    for (size_t done = 0; done < static_cast<size_t>(*count);) {
        const size_t n = std::min(kChunk, static_cast<size_t>(*count) - done);
        std::optional<std::string> bytes = x.receiveExact(n * kIntSize);
        if (!bytes) return std::nullopt;
        std::vector<int> chunk = readIntArray(bytes->data(), n);
        values.insert(values.end(), chunk.begin(), chunk.end());
        done += n;
    }
    return values;
}

}  // namespace

std::optional<int> resultsNumber(TCPClient& link, const std::string& request) {
    Block block = exchangeBlock(link, request, kIntSize);
    if (block.kind != Block::Kind::Whole) return std::nullopt;
    return parseResultsNumber(block.bytes);
}

std::optional<StoredReadReply> resultsStoredRead(TCPClient& link, const std::string& request) {
    Block block = exchangeBlock(link, request, kStoredReadReplySize);
    if (block.kind != Block::Kind::Whole) return std::nullopt;
    return parseStoredReadReply(block.bytes);
}

std::optional<ResultsPlace> resultsPlace(TCPClient& link, const std::string& request) {
    Block block = exchangeBlock(link, request, 2 * kIntSize);
    if (block.kind != Block::Kind::Whole) return std::nullopt;
    return parseResultsPlace(block.bytes);
}

std::optional<std::vector<int>> resultsNumbers(TCPClient& link, const std::string& request, int count,
                                               bool tellRefusal) {
    if (count < 1 || count > kMaxResultsRangeEntries) return std::nullopt;
    Block block = exchangeBlock(link, request, static_cast<size_t>(count) * kIntSize, tellRefusal);
    if (block.kind != Block::Kind::Whole) return std::nullopt;
    return parseResultsNumbers(block.bytes, count);
}

std::optional<std::string> resultsKeys(TCPClient& link, const std::string& request, int count, int length,
                                       bool searchKeys) {
    std::optional<size_t> size = resultsKeysSize(count, length);
    if (!size || *size == 0) return std::nullopt;
    Block block = exchangeBlock(link, request, *size + (searchKeys ? 1 : 0));
    if (block.kind != Block::Kind::Whole) return std::nullopt;
    return searchKeys ? parseResultsSearchKeys(block.bytes, count, length)
                      : parseResultsKeys(block.bytes, count, length);
}

std::optional<std::string> resultsText(TCPClient& link, const std::string& request, size_t length) {
    // A whole text of the known length is taken at once; a shorter one, or "NAK", once the
    // server has been quiet for the settle time.
    const size_t limit = length == 0 ? kResultsChangeReplyLimit : std::max<size_t>(length, 3);
    std::optional<std::string> reply = link.exchange([&](LinkExchange& x) -> std::optional<std::string> {
        if (!x.send(request)) return std::nullopt;
        return x.receiveText(limit, {});
    });
    if (!reply) return std::nullopt;
    if (*reply == kNak) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server refused \"" + request + "\"");
        return std::nullopt;
    }
    return reply;
}

bool resultsChange(TCPClient& link, const std::string& request) {
    std::optional<std::string> reply = link.exchange([&](LinkExchange& x) -> std::optional<std::string> {
        if (!x.send(request)) return std::nullopt;
        std::optional<std::string> answer = x.receiveText(kResultsChangeReplyLimit, {kAck, kNak});
        if (answer && isNak(*answer)) x.refused(request);
        return answer;
    });
    if (!reply) return false;
    if (resultsChangeDone(*reply)) return true;
    logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server did not make \"" + request + "\"");
    return false;
}

std::optional<ResultsSnapshot> resultsSnapshot(TCPClient& link, const std::string& request) {
    bool refused = false;
    std::optional<ResultsSnapshot> snapshot = link.exchange([&](LinkExchange& x) -> std::optional<ResultsSnapshot> {
        if (!x.send(request)) return std::nullopt;
        ResultsSnapshot s;
        std::optional<std::vector<int>> fins = readSnapshotArray(x, true, refused);
        if (!fins) return std::nullopt;
        std::optional<std::vector<int>> times = readSnapshotArray(x, false, refused);
        if (!times) return std::nullopt;
        s.finorder = std::move(*fins);
        s.timing = std::move(*times);
        return s;
    });
    if (!snapshot) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 std::string(refused ? "The server refused \"" : "No whole results store for \"") + request + "\"");
        return std::nullopt;
    }
    settleSnapshotCounts(*snapshot);
    return snapshot;
}

std::optional<int> serverRecordCount(TCPClient& link) {
    Block block = link.exchange([&](LinkExchange& x) {
        if (!x.send(kGetNRecords)) return Block{Block::Kind::Failed, {}};
        return readBlock(x, kIntSize);
    });
    if (block.kind != Block::Kind::Whole) return std::nullopt;
    // A count beyond the records a race holds is no count: it would size every event.
    return protocol::parseCount(block.bytes, protocol::kMaxRecordCount);
}

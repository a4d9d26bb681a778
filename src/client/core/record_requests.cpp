/*
 * Carries record, count and index requests over a TCPClient, each as a conversation inside
 * link.exchange. The helpers send a request, read a reply of known size or shape and turn it into
 * a RecordStatus; the functions of `remote` string them together, and where they check arguments
 * they do so before the link is touched. A NAK comes back as Failed and the link stays, while a
 * reply out of shape gives the link up and comes back as Unavailable.
 */
#include "client/core/record_requests.h"

#include "client/core/tcp_client.h"
#include "core/protocol/logon_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/record_replies.h"
#include "core/protocol/tcp_message.h"
#include "core/protocol/wire_ints.h"

#include <algorithm>
#include <iterator>
#include <optional>

using namespace protocol;

namespace {

// Stands for a failed send or receive as well as for a reply out of shape; a caller cannot tell
// them apart and should end its exchange on it.
constexpr RecordStatus kLost = RecordStatus::Unavailable;

std::string number(int n) { return std::to_string(n); }

// A reply in a shape its request does not have: the link is given up.
RecordStatus misframed(LinkExchange& ex, const std::string& request, const std::string& why) {
    // Returns the status as well as failing the link, so that a caller can end with `return
    // misframed(...)` in one step.
    ex.fail("the answer to \"" + request + "\" " + why);
    return kLost;
}

// A 4-byte count from 0 to `most`, the whole reply.
std::optional<int> receiveCount(LinkExchange& ex, const std::string& request, int most) {
    std::optional<std::string> bytes = ex.receiveExact(kIntSize);
    if (!bytes) return std::nullopt;
    // Bytes beyond the four would be read as the answer to the next request, so a longer reply is
    // out of shape even when its count is good. On nullopt the link has already failed, and
    // callers just return kLost.
    std::optional<int> n = parseCount(*bytes, most);
    if (!n || !ex.nothingMore()) {
        (void)misframed(ex, request, "is no count");
        return std::nullopt;
    }
    return n;
}

// A count request: its word, then the count.
std::optional<int> askCount(LinkExchange& ex, const std::string& request) {
    if (!ex.send(request)) return std::nullopt;
    return receiveCount(ex, request, kMaxRecordCount);
}

// The answer to a step of a write: Ok for "ACK" alone, Failed for a refusal.
RecordStatus writeAnswer(LinkExchange& ex, const std::string& request) {
    // WriteRec calls this twice, once for the request and once for the image, so Ok here means
    // only that this step was taken.
    std::optional<std::string> reply = ex.receiveText(kShortReplyLimit, {kAck, kNak});
    if (!reply) return kLost;
    switch (parseWriteAnswer(*reply)) {
    case WriteAnswer::Ack: return RecordStatus::Ok;
    case WriteAnswer::Nak: return RecordStatus::Failed;
    case WriteAnswer::Other: break;
    }
    return misframed(ex, request, "is neither ACK nor NAK");
}

// A block of `length` bytes, or a refusal ("NAK", Failed).
RecordStatus receiveBlock(LinkExchange& ex, const std::string& request, size_t length, std::string& block) {
    std::optional<std::string> reply = ex.receiveText(length, {kNak});
    if (!reply) return kLost;
    // The refusal is tested before the length, because its three bytes would otherwise count as a
    // block of the wrong size and cost the link. `block` is written only on Ok.
    if (*reply == kNak && ex.nothingMore()) return RecordStatus::Failed;
    if (reply->size() != length || !ex.nothingMore()) return misframed(ex, request, "has the wrong length");
    block = std::move(*reply);
    return RecordStatus::Ok;
}

// "ReadRec|n" inside an exchange.
RecordStatus readRec(LinkExchange& ex, int n, size_t length, std::string& image) {
    const std::string request = buildMessage({kReadRec, number(n)});
    if (!ex.send(request)) return kLost;
    // A role that may not read records is refused: "NAK" and nothing after it within the
    // settle time. The refusal is told, and the link stays.
    std::optional<std::string> head = ex.receiveTextUntil(length, [](std::string_view text) {
        // "N" or "NA" may be the start of a refusal and counts as Prefix. From three bytes on the
        // text is Open, since a record's image can itself begin with these letters.
        return text.size() < std::string_view(kNak).size() && std::string_view(kNak).starts_with(text)
                   ? TextProgress::Prefix
                   : TextProgress::Open;
    });
    if (!head) return kLost;
    // When length is 3, these same bytes fill a whole record, so they are not taken for a refusal
    // here and go on to parseRecordImage.
    if (*head == kNak && length > head->size()) {
        ex.refused(request);
        return RecordStatus::Failed;
    }
    std::string bytes = std::move(*head);
    // The head may hold only the start of the image. With a length of 256 and 100 bytes in hand,
    // exactly 156 more are awaited; asking for more would wait for bytes that never come.
    if (bytes.size() < length) {
        std::optional<std::string> rest = ex.receiveExact(length - bytes.size());
        if (!rest) return kLost;
        bytes += *rest;
    }
    if (!ex.nothingMore()) return misframed(ex, request, "is longer than a record");
    // A well-formed answer saying there is no such record is no fault of the link: it becomes
    // OutOfRange, the status a bad argument gets too.
    switch (parseRecordImage(bytes, length)) {
    case ImageReply::Record: image = std::move(bytes); return RecordStatus::Ok;
    case ImageReply::NoRecord: return RecordStatus::OutOfRange;
    case ImageReply::Malformed: break;
    }
    return misframed(ex, request, "is no record");
}

// "WriteRec|n", with a mark when one is given, and its image, inside an exchange. A refusal
// of the request itself, before the image went, is told apart in `refusedAtOnce`.
RecordStatus writeRec(LinkExchange& ex, int n, std::string_view image, const char* mark = nullptr,
                      bool* refusedAtOnce = nullptr) {
    const std::string request =
        mark ? buildMessage({kWriteRec, number(n), mark}) : buildMessage({kWriteRec, number(n)});
    if (!ex.send(request)) return kLost;
    // The image goes out only after the request has its ACK. refusedAtOnce is set only when this
    // first answer is not Ok, and is left untouched otherwise, so callers start it at false.
    if (RecordStatus s = writeAnswer(ex, request); s != RecordStatus::Ok) {
        if (refusedAtOnce) *refusedAtOnce = s == RecordStatus::Failed;
        return s;
    }
    if (!ex.send(image)) return kLost;
    return writeAnswer(ex, request);
}

// Adds tried before another workstation's adds are given up to.
constexpr int kMostAddTries = 50;

// "WriteRec|n|add" at the record count, asked again while other workstations add first. A
// server that knows no add mark refuses it before the image: then the plain write.
RecordStatus addRec(LinkExchange& ex, std::string_view image, int& record) {
    // Say the count is 120: the image is offered as record 120. If that is refused and the new
    // count is 121, another add came first and 121 is tried. If the count is still 120, nobody
    // added, so the refusal is a real one and Failed is returned.
    std::optional<int> n = askCount(ex, kGetNRecords);
    for (int tries = 1; n; ++tries) {
        bool refusedAtOnce = false;
        RecordStatus s = writeRec(ex, *n, image, kAddsRecord, &refusedAtOnce);
        // Only a refusal before the image leads here; one that follows the image means the server
        // knew the mark, and a plain write would drop what the mark asks for.
        if (s == RecordStatus::Failed && refusedAtOnce) s = writeRec(ex, *n, image);
        if (s == RecordStatus::Ok) record = *n;
        // Success and a lost link both leave here, as does the last try, whose status is then
        // Failed. `record` is set only on Ok.
        if (s != RecordStatus::Failed || tries == kMostAddTries) return s;
        // Refused: another workstation may have added at n first.
        const int refusedAt = *n;
        n = askCount(ex, kGetNRecords);
        if (n && *n == refusedAt) return RecordStatus::Failed;
    }
    // Reached when a count could not be had, either the first one or one asked after a refusal.
    return kLost;
}

// "ReadRecs" for the records inside an exchange: "ACK" and their images, or "NAK" (Failed).
RecordStatus readRecs(LinkExchange& ex, const std::vector<int>& records, size_t length,
                      std::vector<std::string>& images) {
    // Records 3 and 7 make "ReadRecs|3|7". The images come back without numbers, so the order of
    // the request is what ties an image to its record.
    std::string request = kReadRecs;
    for (int n : records) request += kSeparator + number(n);
    if (!ex.send(request)) return kLost;
    // ACK and NAK are both three bytes long, so the verdict can be read first, before it is known
    // whether images follow. After ACK, 3 records of length 200 make exactly 600 bytes.
    std::optional<std::string> answer = ex.receiveExact(3);
    if (!answer) return kLost;
    if (*answer == kNak)
        return ex.nothingMore() ? RecordStatus::Failed : misframed(ex, kReadRecs, "is longer than NAK");
    if (*answer != kAck) return misframed(ex, kReadRecs, "is neither ACK nor NAK");
    std::optional<std::string> bytes = ex.receiveExact(records.size() * length);
    if (!bytes) return kLost;
    if (!ex.nothingMore()) return misframed(ex, kReadRecs, "is longer than its records");
    switch (parseRecordImages(*bytes, records.size(), length, images)) {
    case ImageReply::Record: return RecordStatus::Ok;
    case ImageReply::NoRecord: return RecordStatus::OutOfRange;
    case ImageReply::Malformed: break;
    }
    return misframed(ex, kReadRecs, "is no records");
}

// A write the server refused is told to the person.
RecordStatus toldIfRefused(LinkExchange& ex, RecordStatus status, std::string_view request) {
    if (status == RecordStatus::Failed) ex.refused(request);
    return status;
}

// A count change: "ACK" or a refusal.
RecordStatus setCount(TCPClient& link, const char* word, int n) {
    // Both 0 and kMaxRecordCount itself are allowed. A number outside is turned away before the
    // link is used.
    if (n < 0 || n > kMaxRecordCount) return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) {
        const std::string request = buildMessage({word, number(n)});
        return ex.send(request) ? writeAnswer(ex, request) : kLost;
    });
}

}  // namespace

namespace remote {

RecordStatus counts(TCPClient& link, int& records, int& live) {
    return link.exchange([&](LinkExchange& ex) {
        std::optional<int> n = askCount(ex, kGetNRecords);
        // Both counts are asked in one exchange, and the second only if the first came. The
        // caller's two values change together or not at all.
        std::optional<int> c = n ? askCount(ex, kGetNCompetitors) : std::nullopt;
        if (!c) return kLost;
        records = *n;
        live = *c;
        return RecordStatus::Ok;
    });
}

RecordStatus SetN_records(TCPClient& link, int records) { return setCount(link, kSetNRecords, records); }

RecordStatus SetN_competitors(TCPClient& link, int live) { return setCount(link, kSetNCompetitors, live); }

RecordStatus ReadRec(TCPClient& link, int n, size_t length, std::string& image) {
    // `image` keeps its old content unless the result is Ok. OutOfRange can come from this check
    // or from the server having no record n.
    if (n < 0 || length < 2 || length > kMaxRecordLength) return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) { return readRec(ex, n, length, image); });
}

RecordStatus ReadRecs(TCPClient& link, const std::vector<int>& records, size_t length,
                      std::vector<std::string>& images) {
    if (length < 2 || length > kMaxRecordLength) return RecordStatus::OutOfRange;
    // The whole list is checked before anything is sent, so a bad number at the end does not leave
    // a half-done read.
    for (int n : records)
        if (n < 0 || n > kMaxRecordCount) return RecordStatus::OutOfRange;
    images.clear();
    if (records.empty()) return RecordStatus::Ok;
    return link.exchange([&](LinkExchange& ex) {
        std::vector<std::string> part;
        // A long list is cut into requests of at most kMostRecordsARequest, all in one exchange,
        // and the images are joined in list order. If a later part fails, `images` still holds the
        // earlier parts, so it counts only on Ok.
        for (size_t at = 0; at < records.size(); at += kMostRecordsARequest) {
            const auto from = records.begin() + static_cast<std::ptrdiff_t>(at);
            const std::vector<int> some(from,
                                        from + std::min<std::ptrdiff_t>(kMostRecordsARequest, records.end() - from));
            if (RecordStatus s = readRecs(ex, some, length, part); s != RecordStatus::Ok) return s;
            std::move(part.begin(), part.end(), std::back_inserter(images));
        }
        return RecordStatus::Ok;
    });
}

RecordStatus rewriteRec(TCPClient& link, int n, std::string_view image, std::atomic<bool>& keepMarkRefused) {
    if (n < 0 || image.size() < 2 || image.size() > kMaxRecordLength) return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) {
        // keepMarkRefused belongs to the caller and outlives the call: once a server has refused
        // the mark, later calls go straight to the read and write below.
        if (!keepMarkRefused) {
            bool refusedAtOnce = false;
            RecordStatus s = writeRec(ex, n, image, kKeepsLiveFlag, &refusedAtOnce);
            if (s == RecordStatus::Failed && !refusedAtOnce) {
                // Refused with the image: a record the server does not hold is no refusal.
                std::string stored;
                // A failed read is returned as it is, so a record the server does not hold ends as
                // OutOfRange and nobody is told of a refusal. If the record can be read, the
                // refusal was meant and is told below.
                if (RecordStatus r = readRec(ex, n, image.size(), stored); r != RecordStatus::Ok) return r;
            }
            // Only a refusal of the marked request itself gets past this line; success, a lost
            // link and a refusal of the image all end here.
            if (s != RecordStatus::Failed || !refusedAtOnce) return toldIfRefused(ex, s, kWriteRec);
            // A server of an older version: the flag is read and sent with the image.
            keepMarkRefused = true;
        }
        std::string stored;
        if (RecordStatus s = readRec(ex, n, image.size(), stored); s != RecordStatus::Ok) return s;
        std::string write(image);
        // The stored first byte decides, not the caller's. An image that starts with kDeletedMark
        // goes out with a blank there if the stored record is live, and any image gets
        // kDeletedMark if the stored one is deleted; other first bytes of a live record go as
        // given.
        const bool live = stored[0] != kDeletedMark;
        if (live && write[0] == kDeletedMark) write[0] = ' ';
        if (!live) write[0] = kDeletedMark;
        return toldIfRefused(ex, writeRec(ex, n, write), kWriteRec);
    });
}

RecordStatus markRecord(TCPClient& link, int n, size_t length, bool live, char firstByte, char* previous) {
    if (n < 0 || length < 2 || length > kMaxRecordLength) return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) {
        std::string image;
        if (RecordStatus s = readRec(ex, n, length, image); s != RecordStatus::Ok) return s;
        // A record already in the wanted state is not written, and `previous` is then left alone;
        // a caller must not take Ok to mean that it was filled.
        if ((image[0] != kDeletedMark) == live) return RecordStatus::Ok;
        // Filled before the write, so it holds the old byte even when the write is then refused.
        // firstByte is written as given, and the caller must pick one that agrees with `live`.
        if (previous) *previous = image[0];
        image[0] = firstByte;
        return toldIfRefused(ex, writeRec(ex, n, image), kWriteRec);
    });
}

RecordStatus appendRecord(TCPClient& link, std::string_view image, int& record) {
    if (image.size() < 2 || image.size() > kMaxRecordLength) return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) { return toldIfRefused(ex, addRec(ex, image, record), kWriteRec); });
}

RecordStatus swapRegID(TCPClient& link, int first, int second) {
    if (first < 0 || second < 0 || first > kMaxRecordCount || second > kMaxRecordCount) return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) {
        // Like a count change, a refused swap comes back as Failed without ex.refused, so telling
        // the person is left to the caller.
        const std::string request = buildMessage({kSwapRegId, number(first), number(second)});
        return ex.send(request) ? writeAnswer(ex, request) : kLost;
    });
}

RecordStatus putDb(TCPClient& link, std::string_view bib, std::string_view chip, int& record) {
    if (bib.size() > kMaxSearchText || chip.size() > kMaxSearchText || !isRequestText(bib) || !isRequestText(chip))
        return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) {
        const std::string request = buildMessage({kPutDb, bib, chip, ""});
        if (!ex.send(request)) return kLost;
        std::string bytes;
        // A runner the role may not add is refused, and told with the right it lacks.
        if (RecordStatus s = receiveBlock(ex, request, 4, bytes); s != RecordStatus::Ok) return toldIfRefused(ex, s, request);
        // Zero or less is a well-formed answer that names no record: Failed, with the link kept
        // and no refusal told. A number above the limit cannot be a record and gives the link up.
        const int n = readInt(bytes.data());
        if (n <= 0) return RecordStatus::Failed;
        if (n > kMaxRecordCount) return misframed(ex, request, "is no record number");
        record = n;
        return RecordStatus::Ok;
    });
}

RecordStatus Srch(TCPClient& link, int field, int start, std::string_view text, bool wrap, int& found) {
    if (field < 1 || text.size() > kMaxSearchText || !isRequestText(text)) return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) {
        const std::string request =
            buildMessage({kEnter, "Srch", number(field), number(start), text, wrap ? "1" : "0"});
        if (!ex.send(request)) return kLost;
        // The answer has no fixed length, so searchAnswerProgress judges from the text so far
        // whether more is to come.
        std::optional<std::string> reply = ex.receiveTextUntil(kShortReplyLimit, searchAnswerProgress);
        if (!reply) return kLost;
        if (isNak(*reply)) return RecordStatus::Failed;
        std::optional<int> record = parseSearchAnswer(*reply, kMaxRecordCount);
        if (!record) return misframed(ex, request, "is no record number");
        // A negative number is the server's way to say that nothing matched. `found` keeps its old
        // value then, as it does on a failure.
        if (*record < 0) return RecordStatus::NotFound;
        found = *record;
        return RecordStatus::Ok;
    });
}

RecordStatus EnterAssigned(TCPClient& link, int& assigned) {
    return link.exchange([&](LinkExchange& ex) {
        const std::string request = buildMessage({kEnter, "Assigned"});
        // This answer has the shape of a record count, so askCount reads it under the same limit.
        std::optional<int> n = askCount(ex, request);
        if (!n) return kLost;
        assigned = *n;
        return RecordStatus::Ok;
    });
}

RecordStatus EnterLookUp(TCPClient& link, std::string& image) {
    return link.exchange([&](LinkExchange& ex) {
        const std::string request = buildMessage({kEnter, kLookUp});
        // The order is fixed: request, ACK, our image, ACK, our own ACK, then the record. Each
        // side waits for the other's step, so leaving out one send would stall the exchange.
        if (!ex.send(request)) return kLost;
        if (RecordStatus s = writeAnswer(ex, request); s != RecordStatus::Ok) return s;
        if (!ex.send(image)) return kLost;
        if (RecordStatus s = writeAnswer(ex, request); s != RecordStatus::Ok) return s;
        if (!ex.send(kAck)) return kLost;
        // `image` is both question and answer: its size sets how many bytes are awaited, and it is
        // overwritten only once the whole reply is in.
        std::optional<std::string> bytes = ex.receiveExact(image.size());
        if (!bytes) return kLost;
        if (!ex.nothingMore()) return misframed(ex, request, "is longer than a record");
        image = std::move(*bytes);
        return RecordStatus::Ok;
    });
}

RecordStatus searchIndex(TCPClient& link, int field, std::string_view text, bool distinct, std::vector<int>& hits) {
    if (field < 1 || text.empty() || text.size() > kMaxSearchText || !isRequestText(text))
        return RecordStatus::OutOfRange;
    return link.exchange([&](LinkExchange& ex) {
        // The text's length goes along with it, so "smi" is sent with 3.
        const std::string request = buildMessage({kEnter, distinct ? kTypeAheadSearchIndex : kDbSearchIndex,
                                                  number(field), text, number(static_cast<int>(text.size()))});
        if (!ex.send(request)) return kLost;
        std::optional<int> count = receiveCount(ex, request, kMaxSearchHits);
        if (!count) return kLost;
        // Cleared only once a good count has come, so an earlier failure leaves the old hits and a
        // later one leaves none. With a count of 0 no ACK is sent and the exchange is over; 5 hits
        // make a block of 20 bytes.
        hits.clear();
        if (*count == 0) return RecordStatus::Ok;
        // The hits come once they are asked for.
        if (!ex.send(kAck)) return kLost;
        std::optional<std::string> block = ex.receiveExact(static_cast<size_t>(*count) * kIntSize);
        if (!block) return kLost;
        std::optional<std::vector<int>> records =
            ex.nothingMore() ? parseRecordList(*block, static_cast<size_t>(*count), kMaxRecordCount) : std::nullopt;
        if (!records) return misframed(ex, request, "is no list of " + number(*count) + " records");
        hits = std::move(*records);
        return RecordStatus::Ok;
    });
}

RecordStatus getSearchData(TCPClient& link, int field, const std::vector<int>& records, size_t keyLength,
                           std::string& keys) {
    if (field < 1 || keyLength == 0 || keyLength > kMaxRecordLength || records.size() > kMaxRecordCount)
        return RecordStatus::OutOfRange;
    std::string all;
    all.reserve(records.size() * keyLength);
    // One exchange a key: a long list never holds the link from the device threads.
    for (int r : records) {
        // Each record keeps its place in `keys`, at its position times keyLength. For records 4,
        // -1 and 7 with keyLength 10 the result is 30 bytes, and bytes 10 to 19 are blanks.
        std::string key(keyLength, ' ');
        if (r >= 0) {
            RecordStatus s = link.exchange([&](LinkExchange& ex) {
                const std::string request = buildMessage({kEnter, kGetSearchData, number(field), number(r)});
                return ex.send(request) ? receiveBlock(ex, request, keyLength, key) : kLost;
            });
            if (s == kLost) return kLost;
            // A key the server refuses becomes blanks and the loop goes on; only a lost link ends
            // it, and `keys` is then unchanged.
            if (s != RecordStatus::Ok) key.assign(keyLength, ' ');
        }
        all += key;
    }
    keys = std::move(all);
    return RecordStatus::Ok;
}

RecordStatus CreateIndex(TCPClient& link, std::vector<int>& index) {
    return link.exchange([&](LinkExchange& ex) {
        // The index has as many entries as the server has records: its count is asked first.
        std::optional<int> records = askCount(ex, kGetNRecords);
        if (!records || !ex.send(kCreateIndex)) return kLost;
        // The reply carries no count of its own: 1000 records mean 4000 bytes. Asking the count in
        // the same exchange keeps the two requests next to each other on the link.
        std::optional<std::string> block = ex.receiveExact(static_cast<size_t>(*records) * kIntSize);
        if (!block) return kLost;
        std::optional<std::vector<int>> entries =
            ex.nothingMore() ? parseRecordList(*block, static_cast<size_t>(*records), *records) : std::nullopt;
        if (!entries) return misframed(ex, kCreateIndex, "is no index of " + number(*records) + " records");
        // `index` is replaced only after the whole block has come and been parsed, so a failure
        // leaves the caller's old index in place.
        index = indexEntries(*entries);
        return RecordStatus::Ok;
    });
}

RecordStatus ReCreateIndex(TCPClient& link, int field, std::vector<int>& records) {
    if (field < 1 || records.size() > kMaxRecordCount) return RecordStatus::OutOfRange;
    // An empty list has to end here: further down, the bytes still awaited are the list's size
    // less 3, which would wrap round to a huge number for a size of 0.
    if (records.empty()) return RecordStatus::Ok;
    return link.exchange([&](LinkExchange& ex) {
        const std::string request =
            buildMessage({kReCreateIndex, number(field), number(static_cast<int>(records.size()))});
        if (!ex.send(request)) return kLost;
        if (RecordStatus s = writeAnswer(ex, request); s != RecordStatus::Ok) return s;
        if (!ex.send(intArrayBytes(records))) return kLost;
        // The sorted records, or "NAK" for a field without keys or a record out of range.
        std::optional<std::string> head = ex.receiveExact(3);
        if (!head) return kLost;
        // A list's first three bytes could happen to read as NAK, so it is a refusal only when
        // nothing follows.
        if (*head == kNak && ex.nothingMore()) return RecordStatus::Failed;
        // The three bytes already read belong to the first number. Two records make 8 bytes, so 5
        // are still to come, and both pieces are joined before parsing.
        std::optional<std::string> rest = ex.receiveExact(records.size() * kIntSize - head->size());
        if (!rest) return kLost;
        std::optional<std::vector<int>> sorted =
            ex.nothingMore() ? parseRecordList(*head + *rest, records.size(), kMaxRecordCount) : std::nullopt;
        if (!sorted)
            return misframed(ex, request, "is no list of " + number(static_cast<int>(records.size())) + " records");
        // The caller's list is overwritten only on Ok; after a refusal or a lost link it still has
        // its old order.
        records = std::move(*sorted);
        return RecordStatus::Ok;
    });
}

}  // namespace remote

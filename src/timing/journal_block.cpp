#include "timing/journal_block.h"

#include <bit>
#include <cstdint>

namespace {

constexpr unsigned char kVersion = 1;
constexpr unsigned char kWaitingRead = 2;
constexpr unsigned char kSentRead = 3;
constexpr unsigned char kSentReadIds = 4;
constexpr unsigned char kReadTaken = 5;
// Ids a record of sent reads' ids holds at most.
constexpr int kMostSentReadIds = 1 << 16;
constexpr unsigned char kWaitingPlace = 6;
constexpr unsigned char kPollEnd = 7;
constexpr unsigned char kSentReadIdsOfDesks = 8;
constexpr unsigned char kStoredRead = 9;
// Records a poll's end holds at most.
constexpr int kMostPollEndRecords = 1 << 20;
// The longest bib text a waiting place keeps (a device line's).
constexpr size_t kPlaceBibLength = 255;

class Writer {
public:
    void byte(unsigned char v) { out_.push_back(static_cast<char>(v)); }
    void i32(int v) { bits(static_cast<uint32_t>(v), 4); }
    void i64(int64_t v) { bits(static_cast<uint64_t>(v), 8); }
    void text(std::string_view t) {
        i32(static_cast<int>(t.size()));
        out_.append(t);
    }
    std::string take() { return std::move(out_); }

private:
    void bits(uint64_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) out_.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    }
    std::string out_;
};

// Reads fields in order; once one is missing every later read fails too.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool byte(unsigned char& v) {
        uint64_t b;
        if (!bits(b, 1)) return false;
        v = static_cast<unsigned char>(b);
        return true;
    }
    bool flag(bool& v) {
        unsigned char b;
        if (!byte(b) || b > 1) return ok_ = false;
        v = b != 0;
        return true;
    }
    bool i32(int& v) {
        uint64_t b;
        if (!bits(b, 4)) return false;
        v = static_cast<int>(static_cast<uint32_t>(b));
        return true;
    }
    bool i64(int64_t& v) {
        uint64_t b;
        if (!bits(b, 8)) return false;
        v = static_cast<int64_t>(b);
        return true;
    }
    bool text(std::string& t) {
        int length;
        if (!i32(length) || length < 0 || static_cast<size_t>(length) > in_.size()) return ok_ = false;
        t.assign(in_.substr(0, static_cast<size_t>(length)));
        in_.remove_prefix(static_cast<size_t>(length));
        return true;
    }
    bool atEnd() const { return ok_ && in_.empty(); }
    bool more() const { return ok_ && !in_.empty(); }

private:
    bool bits(uint64_t& v, int bytes) {
        if (!ok_ || in_.size() < static_cast<size_t>(bytes)) return ok_ = false;
        v = 0;
        for (int b = 0; b < bytes; ++b) v |= static_cast<uint64_t>(static_cast<unsigned char>(in_[b])) << (8 * b);
        in_.remove_prefix(static_cast<size_t>(bytes));
        return true;
    }
    std::string_view in_;
    bool ok_ = true;
};

}  // namespace

std::string encodeJournalBlock(const JournalBlock& b) {
    Writer w;
    w.byte(kVersion);
    w.i32(b.row);
    w.i32(b.device);
    w.i32(b.port);
    w.i32(b.event);
    w.i32(b.chipMode);
    w.byte(b.isTcp);
    w.byte(b.eventFromTimer);
    w.byte(b.adjustDay);
    w.byte(static_cast<unsigned char>(b.psionMode));
    w.i32(b.readEvent);
    w.i64(std::bit_cast<int64_t>(b.clockOffset));
    w.i32(b.hashRecordValue);
    w.i32(b.championChipSequence);
    w.i32(b.chipReadMode);
    w.i64(b.instant.tickMs);
    w.i64(b.instant.clockStart);
    w.i64(b.instant.wallSeconds);
    w.text(b.location);
    w.text(b.connectionName);
    w.text(b.data);
    return w.take();
}

std::optional<JournalBlock> decodeJournalBlock(std::string_view payload) {
    Reader r(payload);
    JournalBlock b;
    unsigned char version = 0, psion = 0;
    int64_t offset = 0;
    r.byte(version);
    if (version != kVersion) return std::nullopt;
    r.i32(b.row);
    r.i32(b.device);
    r.i32(b.port);
    r.i32(b.event);
    r.i32(b.chipMode);
    r.flag(b.isTcp);
    r.flag(b.eventFromTimer);
    r.flag(b.adjustDay);
    r.byte(psion);
    r.i32(b.readEvent);
    r.i64(offset);
    r.i32(b.hashRecordValue);
    r.i32(b.championChipSequence);
    r.i32(b.chipReadMode);
    r.i64(b.instant.tickMs);
    r.i64(b.instant.clockStart);
    r.i64(b.instant.wallSeconds);
    r.text(b.location);
    r.text(b.connectionName);
    r.text(b.data);
    if (!r.atEnd()) return std::nullopt;
    b.psionMode = static_cast<char>(psion);
    b.clockOffset = std::bit_cast<double>(offset);
    return b;
}

std::string encodeWaitingRead(const HeldRead& held, bool ignored) {
    const ChipRead& r = held.read;
    Writer w;
    if (held.kind != HeldRead::Kind::Chip) {
        w.byte(kWaitingPlace);
        w.byte(static_cast<unsigned char>(held.kind));
        w.text(r.bib);
        w.i32(r.time);
        w.i32(held.eventNumber);
        w.byte(held.select);
        w.text(held.raw);
        w.text(held.source);
        return w.take();
    }
    w.byte(kWaitingRead);
    w.byte(ignored);
    w.text(r.chip);
    w.text(r.bib);
    w.i32(r.time);
    w.text(r.location);
    w.byte(r.hasLocation);
    w.i32(r.mat);
    w.i32(r.reader);
    w.i32(r.lap);
    w.i32(r.group);
    w.byte(r.bibRead);
    w.byte(r.useEventList);
    w.byte(held.bibRoute);
    w.text(held.eventName);
    w.i32(held.eventNumber);
    w.byte(held.fromRow);
    w.text(held.where);
    w.byte(held.callerLocation);
    w.text(held.raw);
    w.i32(held.device);
    w.text(held.source);
    return w.take();
}

namespace {

// A waiting place, after its kind byte.
std::optional<JournalWaitingRead> decodeWaitingPlace(Reader& r) {
    JournalWaitingRead out;
    HeldRead& held = out.read;
    unsigned char kind = 0;
    r.byte(kind);
    r.text(held.read.bib);
    r.i32(held.read.time);
    r.i32(held.eventNumber);
    r.flag(held.select);
    r.text(held.raw);
    r.text(held.source);
    if (!r.atEnd()) return std::nullopt;
    if (kind != static_cast<unsigned char>(HeldRead::Kind::Bib) && kind != static_cast<unsigned char>(HeldRead::Kind::Lynx))
        return std::nullopt;
    if (held.read.bib.size() > kPlaceBibLength) return std::nullopt;
    held.kind = static_cast<HeldRead::Kind>(kind);
    held.read.bibRead = true;
    return out;
}

}  // namespace

std::optional<JournalWaitingRead> decodeWaitingRead(std::string_view payload) {
    Reader r(payload);
    JournalWaitingRead out;
    ChipRead& read = out.read.read;
    HeldRead& held = out.read;
    unsigned char kind = 0;
    r.byte(kind);
    if (kind == kWaitingPlace) return decodeWaitingPlace(r);
    if (kind != kWaitingRead) return std::nullopt;
    r.flag(out.ignored);
    r.text(read.chip);
    r.text(read.bib);
    r.i32(read.time);
    r.text(read.location);
    r.flag(read.hasLocation);
    r.i32(read.mat);
    r.i32(read.reader);
    r.i32(read.lap);
    r.i32(read.group);
    r.flag(read.bibRead);
    r.flag(read.useEventList);
    r.flag(held.bibRoute);
    r.text(held.eventName);
    r.i32(held.eventNumber);
    r.flag(held.fromRow);
    r.text(held.where);
    r.flag(held.callerLocation);
    r.text(held.raw);
    r.i32(held.device);
    r.text(held.source);
    if (!r.atEnd()) return std::nullopt;
    // A chip or bib text is never longer than a read's.
    if (read.chip.size() > kChipTextLength || read.bib.size() > kChipTextLength) return std::nullopt;
    return out;
}

namespace {

// A sent or stored read's record kind, then its event, read kind, record and time.
template <class Read>
void writeReadValues(Writer& w, unsigned char record, const Read& read) {
    w.byte(record);
    w.text(read.event);
    w.i32(read.kind);
    w.i32(read.record);
    w.i32(read.time);
}

template <class Read>
bool readReadValues(Reader& r, unsigned char record, Read& read) {
    unsigned char kind = 0;
    return r.byte(kind) && kind == record && r.text(read.event) && r.i32(read.kind) && r.i32(read.record) &&
           r.i32(read.time);
}

}  // namespace

std::string encodeSentRead(const JournalSentRead& read) {
    Writer w;
    writeReadValues(w, kSentRead, read);
    w.text(read.id);
    // Only the server's journal names the desk (a desk without a log-on as none) and the
    // serial; the workstation's records stay as they were.
    if (!read.desk.empty() || read.serial != 0) {
        w.text(read.desk);
        if (read.serial != 0) w.i32(static_cast<int>(read.serial));
    }
    return w.take();
}

std::optional<JournalSentRead> decodeSentRead(std::string_view payload) {
    Reader r(payload);
    JournalSentRead out;
    if (!readReadValues(r, kSentRead, out)) return std::nullopt;
    r.text(out.id);
    if (r.more() && !r.text(out.desk)) return std::nullopt;
    int serial = 0;
    if (r.more() && (!r.i32(serial) || serial <= 0)) return std::nullopt;
    out.serial = static_cast<uint32_t>(serial);
    if (!r.atEnd() || out.event.size() > kSentReadEventLimit || out.id.size() > kSentReadIdLimit ||
        out.desk.size() > kSentReadDeskLimit)
        return std::nullopt;
    return out;
}

std::string encodeSentReadIds(const SentReadAnswers& ids) {
    Writer w;
    w.byte(kSentReadIdsOfDesks);
    w.i32(static_cast<int>(ids.size()));
    for (const KeptSentRead& kept : ids) {
        w.text(kept.read.desk);
        w.text(kept.read.event);
        w.text(kept.read.id);
        w.i32(kept.read.kind);
        w.i32(kept.read.record);
        w.i32(kept.read.time);
        w.i32(kept.answer);
    }
    return w.take();
}

std::optional<SentReadAnswers> decodeSentReadIds(std::string_view payload) {
    Reader r(payload);
    unsigned char kind = 0;
    int count = 0;
    r.byte(kind);
    if ((kind != kSentReadIds && kind != kSentReadIdsOfDesks) || !r.i32(count) || count < 0 || count > kMostSentReadIds)
        return std::nullopt;
    SentReadAnswers ids;
    for (int i = 0; i < count; ++i) {
        KeptSentRead kept;
        JournalSentRead& read = kept.read;
        if (kind == kSentReadIdsOfDesks) {
            r.text(read.desk);
            r.text(read.event);
            r.text(read.id);
            r.i32(read.kind);
            r.i32(read.record);
            r.i32(read.time);
        } else {
            r.text(read.id);
        }
        if (!r.i32(kept.answer) || read.id.empty() || read.id.size() > kSentReadIdLimit ||
            read.event.size() > kSentReadEventLimit || read.desk.size() > kSentReadDeskLimit)
            return std::nullopt;
        ids.push_back(std::move(kept));
    }
    if (!r.atEnd()) return std::nullopt;
    return ids;
}

std::string encodeStoredRead(const JournalStoredRead& read) {
    Writer w;
    writeReadValues(w, kStoredRead, read);
    if (read.serial != 0) w.i32(static_cast<int>(read.serial));
    return w.take();
}

std::optional<JournalStoredRead> decodeStoredRead(std::string_view payload) {
    Reader r(payload);
    JournalStoredRead out;
    if (!readReadValues(r, kStoredRead, out)) return std::nullopt;
    int serial = 0;
    if (r.more() && (!r.i32(serial) || serial <= 0)) return std::nullopt;
    out.serial = static_cast<uint32_t>(serial);
    if (!r.atEnd() || out.event.empty() || out.event.size() > kSentReadEventLimit || out.kind < 0 ||
        out.kind > kStoredReadCheck)
        return std::nullopt;
    return out;
}

std::string encodeReadTaken(const std::string& id) {
    Writer w;
    w.byte(kReadTaken);
    w.text(id);
    return w.take();
}

std::optional<std::string> decodeReadTaken(std::string_view payload) {
    Reader r(payload);
    unsigned char kind = 0;
    std::string id;
    r.byte(kind);
    if (kind != kReadTaken) return std::nullopt;
    r.text(id);
    if (!r.atEnd() || id.empty() || id.size() > kSentReadIdLimit) return std::nullopt;
    return id;
}

std::string encodePollEnd(const std::vector<std::string>& records) {
    Writer w;
    w.byte(kPollEnd);
    w.i32(static_cast<int>(records.size()));
    for (const std::string& record : records) w.text(record);
    return w.take();
}

std::optional<std::vector<std::string>> decodePollEnd(std::string_view payload) {
    Reader r(payload);
    unsigned char kind = 0;
    int count = 0;
    r.byte(kind);
    if (kind != kPollEnd || !r.i32(count) || count < 0 || count > kMostPollEndRecords) return std::nullopt;
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) {
        std::string record;
        if (!r.text(record)) return std::nullopt;
        records.push_back(std::move(record));
    }
    if (!r.atEnd()) return std::nullopt;
    return records;
}

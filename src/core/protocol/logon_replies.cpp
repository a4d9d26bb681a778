/*
 * Reads the answers of the log-on, recognises and builds refusals, and tells how far a text reply
 * has come. isNak and nakMessage define a refusal for the other readers, and databaseNameOf bounds
 * the texts that parseHelloReply hands on. Connection limits go both ways through one table,
 * kLimitWords, so that limitRefusalReply and parseLimitRefusal agree on the words. A reader of
 * "RaceId" asks raceIdProgress while bytes arrive, then parseRaceIdReply for the result.
 */
#include "core/protocol/logon_replies.h"

#include "core/protocol/protocol_words.h"
#include "core/protocol/tcp_message.h"

namespace protocol {

namespace {

// substr stops at the end of a short text, which then compares unequal.
bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

// The order matters: a text that matches none of the known forms is taken as a database name, so
// the tests for those forms must come first.
HelloReply parseHelloReply(std::string_view reply) {
    if (isNak(reply)) return {HelloReply::Kind::Refused, nakMessage(reply)};
    // "ERROR" alone still names no version; anything after "ERROR: " is the server's.
    if (startsWith(reply, "ERROR")) {
        // "ERROR: " is 7 characters, so "ERROR: 7.1" gives "7.1"; a shorter reply gives an empty
        // version.
        std::string_view version = reply.size() > 7 ? reply.substr(7) : std::string_view();
        return {HelloReply::Kind::OtherVersion, databaseNameOf(version)};
    }
    if (reply == kLogonRequired) return {HelloReply::Kind::LogonRequired, {}};
    return {HelloReply::Kind::DatabaseName, databaseNameOf(reply)};
}

std::optional<std::string> parseRoleReply(std::string_view reply) {
    TcpMessage m(reply);
    if (m.command() != kRole || m.size() < 2) return std::nullopt;
    std::string name = m.text(1);
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (name.empty()) return std::nullopt;
    // A long name is cut, whereas a control character or an empty name refuses the reply.
    if (name.size() > kRoleNameLength) name.resize(kRoleNameLength);
    return name;
}

std::optional<RoleRecord> parseRoleRecord(std::string_view bytes) {
    // The unpacking gets a pointer without a length, so the size must be checked before it.
    if (bytes.size() != kRoleRecordSize) return std::nullopt;
    RoleRecord role = unpackRoleRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
    // A name that fills its 16 bytes has lost its terminator: it is cut as the server cuts it.
    if (role.name.size() > kRoleNameLength) role.name.resize(kRoleNameLength);
    return role;
}

std::string databaseNameOf(std::string_view reply) {
    std::string name;
    for (char c : reply) {
        // Stops before a 24th character. The cast lets bytes from 0x80 up stay in the name.
        if (static_cast<unsigned char>(c) < 0x20 || name.size() == kDatabaseNameLength) break;
        name.push_back(c);
    }
    return name;
}

bool isNak(std::string_view reply) {
    if (!startsWith(reply, kNak)) return false;
    // Index 3 exists here, because a text that starts with "NAK" and is not 3 long has at least 4
    // bytes. "NAKED" is no refusal.
    return reply.size() == 3 || reply[3] == '|' || reply[3] == ':';
}

std::string nakMessage(std::string_view reply) {
    // "NAK|" with nothing after it gives an empty message, as "NAK" alone does.
    if (!isNak(reply) || reply.size() <= 4) return {};
    return std::string(reply.substr(4));
}

namespace {

struct LimitWord {
    ConnectionLimit limit;
    const char* word;
    const char* setting;
};
// Total and OtherMachines share a setting but need different words, or the reader could not tell
// them apart. A new limit needs a row here: without one, limitSetting falls back to the first row
// and the reply's word stays empty.
constexpr LimitWord kLimitWords[] = {
    {ConnectionLimit::Total, "total", "Server connection limit"},
    {ConnectionLimit::OtherMachines, "machines", "Server connection limit"},
    {ConnectionLimit::PerAddress, "address", "Server connections per address"},
    {ConnectionLimit::PerLogon, "logon", "Server connections per logon"},
};
constexpr const char* kLimitWord = "limit";

}  // namespace

const char* limitSetting(ConnectionLimit limit) {
    for (const LimitWord& w : kLimitWords)
        if (w.limit == limit) return w.setting;
    return kLimitWords[0].setting;
}

std::string limitRefusalReply(const LimitRefusal& refusal) {
    std::string word;
    for (const LimitWord& w : kLimitWords)
        if (w.limit == refusal.limit) word = w.word;
    return buildMessage({kNak, kLimitWord, word, std::to_string(refusal.most)});
}

std::optional<LimitRefusal> parseLimitRefusal(std::string_view reply) {
    if (!isNak(reply)) return std::nullopt;
    TcpMessage m(reply);
    // Exactly four fields: "NAK|limit|total|50" gives Total and 50, while a refusal with another
    // text gives nullopt. A limit of 0 is accepted, a negative one is not.
    if (m.size() != 4 || m.text(1) != kLimitWord) return std::nullopt;
    const std::optional<int> most = m.strictNumber(3);
    if (!most || *most < 0) return std::nullopt;
    for (const LimitWord& w : kLimitWords)
        if (m.text(2) == w.word) return LimitRefusal{w.limit, *most};
    return std::nullopt;
}

// With "NAK" as the closed word, "NA" is Prefix, "NAK" is Done and "NAK|" is Open. Nothing
// received yet counts as Prefix, since an empty text begins each word.
TextProgress textProgress(std::string_view received, const std::vector<std::string_view>& closedWords) {
    bool prefix = false;
    for (std::string_view word : closedWords) {
        // An exact match wins at once, even if a longer closed word begins with the same text.
        if (received == word) return TextProgress::Done;
        if (received.size() < word.size() && startsWith(word, received)) prefix = true;
    }
    return prefix ? TextProgress::Prefix : TextProgress::Open;
}

bool isRaceIdentity(std::string_view text) {
    return text.size() == kRaceIdLength && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> parseRaceIdReply(std::string_view reply) {
    if (!isRaceIdentity(reply)) return std::nullopt;
    return std::string(reply);
}

TextProgress raceIdProgress(std::string_view received) {
    // Length alone ends the wait; parseRaceIdReply checks the digits afterwards.
    if (received.size() >= kRaceIdLength) return TextProgress::Done;
    // Short of 32 digits, the rest is still due. The upper-case 'N' of "NAK" is no such digit, so
    // a refusal goes on to the closed-word test.
    if (received.find_first_not_of("0123456789abcdef") == std::string_view::npos) return TextProgress::Prefix;
    return textProgress(received, {kNak});
}

std::string logonRequest(std::string_view name, std::string_view password) {
    return buildMessage({kLogon, name, password, kLogonEnd});
}

}  // namespace protocol

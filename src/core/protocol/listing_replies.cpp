/*
 * Turns what the server sends during a listing run into typed values. parseListingMessage picks
 * the message's kind and stores its fields, and queryAnswerLimit then reads those fields to bound
 * the answer. An output file's name goes through outputKind and then localOutputName, while
 * sizedReplyStart judges the first bytes of a reply that may be a file. No state is kept between
 * calls.
 */
#include "core/protocol/listing_replies.h"

#include "core/protocol/logon_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/tcp_message.h"
#include "core/protocol/wire_ints.h"

#include <algorithm>

namespace protocol {

ListingMessage parseListingMessage(std::string_view message) {
    using K = ListingMessage::Kind;
    ListingMessage m;
    // The refusal's text becomes field 0, empty for "NAK" alone.
    if (isNak(message)) {
        m.kind = K::Refused;
        m.fields.push_back(nakMessage(message));
        return m;
    }
    if (message == kAck) {
        m.kind = K::End;
        return m;
    }
    if (message == kUntitledOutput) {
        m.kind = K::Untitled;
        return m;
    }
    static const struct {
        std::string_view word;
        K kind;
    } words[] = {
        {"error", K::Error},
        {"warn", K::Warn},
        {"info", K::Info},
        {"query", K::Query},
        {"querystr", K::QueryText},
        {kRemoveDupsBrowse, K::RemoveDupsBrowse},
        {kIndexBrowse, K::IndexBrowse},
        {kCancel, K::Cancel},
        {kAnnounce, K::Announce},
        {kLiveResultsEx, K::LiveResults},
    };
    TcpMessage fields(message);
    auto word = std::find_if(std::begin(words), std::end(words), [&](const auto& w) { return w.word == fields.command(); });
    // A word alone is a message only for the words that need nothing more; any other text,
    // "error" without its separator included, is a file name.
    if (word == std::end(words) || (fields.size() < 2 && word->kind != K::Announce && word->kind != K::LiveResults)) {
        // The whole text is kept, separators included, as one field.
        m.kind = K::OutputFile;
        m.fields.emplace_back(message);
        return m;
    }
    m.kind = word->kind;
    for (size_t i = 1; i < fields.size(); ++i) m.fields.push_back(fields.text(i));
    // A message text holds its own separators: "error|a|b" is the one text "a|b".
    if (m.kind == K::Error || m.kind == K::Warn || m.kind == K::Info || m.kind == K::Cancel) {
        // Two fields or more mean that a separator follows the word, so the cut stays inside the
        // message. For "error|a|b" it starts at 5 + 1 = 6 and leaves "a|b".
        m.fields = {std::string(message.substr(word->word.size() + 1))};
    }
    if (m.kind == K::RemoveDupsBrowse || m.kind == K::IndexBrowse) {
        std::optional<int> n = fields.strictNumber(1);
        // A bad count leaves the kind as it is, so callers must look at badCount: 1048576 passes,
        // while 1048577 gives badCount and count 0.
        m.badCount = !n || *n < 0 || *n > kBrowseRecordsLimit;
        m.count = m.badCount ? 0 : *n;
    }
    return m;
}

// The order of the tests decides: ".Prompt" in field 2 gives 35 even when field 0 is
// "Placeholder". Missing fields read as empty, so a message without fields gives 80.
size_t queryAnswerLimit(const ListingMessage& query) {
    // The reads of listing/listing_host.cpp and listing/listing_loader.cpp.
    if (query.field(2) == ".Prompt") return 35;
    if (query.field(0) == "Placeholder") return 48;
    if (query.field(0).empty() && query.field(1).empty()) return 80;
    return 160;
}

OutputKind outputKind(std::string_view name) {
    // A search inside the name, not a comparison, so a folder in front of the temporary name does
    // not matter.
    if (name.find(kTextOutputName) != std::string_view::npos) return OutputKind::Text;
    if (name.find(kHtmlOutputName) != std::string_view::npos) return OutputKind::Html;
    return OutputKind::OwnFile;
}

// For the two temporary kinds the server's name is not used at all; just OwnFile depends on it and
// can fail.
std::optional<std::string> localOutputName(std::string_view serverName, OutputKind kind) {
    switch (kind) {
    case OutputKind::Text: return std::string(kTextOutputName);
    case OutputKind::Html: return std::string(kHtmlOutputName);
    case OutputKind::OwnFile: return bareFileName(serverName);
    }
    // Reached just for a value outside the enum.
    return std::nullopt;
}

bool isRefusalStart(std::string_view first3) { return first3 == kNak; }

SizedReplyStart sizedReplyStart(std::string_view first4, size_t limit) {
    if (first4 == kNak) return SizedReplyStart::Refused;
    // "quer" begins both "query" and "querystr". Read as sizes, these words would exceed 1.8
    // billion in either byte order, so no size within kListingFileLimit is mistaken for them.
    if (first4 == "warn" || first4 == "quer") return SizedReplyStart::Message;
    if (first4.size() != kIntSize) return SizedReplyStart::TooBig;
    int32_t size = readInt(first4.data());
    // A size equal to the limit still passes.
    if (size < 0 || static_cast<size_t>(size) > limit) return SizedReplyStart::TooBig;
    return SizedReplyStart::Size;
}

}  // namespace protocol

#include "client/core/listing_requests.h"

#include "client/core/tcp_client.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/file_replies.h"
#include "core/protocol/listing_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/tcp_message.h"
#include "core/protocol/wire_ints.h"
#include "platform/atomic_file.h"

using namespace protocol;
using Kind = ListingMessage::Kind;

namespace {

// Messages of the loader ahead of one listing file's text at most.
constexpr int kMostLoaderMessages = 100;
// Bytes of a file request at most.
constexpr size_t kFileRequestLimit = 127;

enum class SizeRead { Ok, Refused, Message, Failed };

// The start of a reply that is a 4-byte size and its bytes, or "NAK", or (for a listing file)
// a message of the server's loader: the size, or the message's first 4 bytes in `head`.
SizeRead readSize(LinkExchange& x, size_t limit, size_t& size, std::string& head) {
    std::optional<std::string> first = x.receiveExact(3);
    if (!first) return SizeRead::Failed;
    head = *first;
    if (isRefusalStart(head)) {
        // "NAK" alone ends the reply; a size whose first bytes read "NAK" goes on at once.
        std::optional<std::string> more = x.receiveUntilQuiet(1);
        if (!more) return SizeRead::Failed;
        if (more->empty()) return SizeRead::Refused;
        head += *more;
    } else {
        std::optional<std::string> last = x.receiveExact(1);
        if (!last) return SizeRead::Failed;
        head += *last;
    }
    switch (sizedReplyStart(head, limit)) {
    case SizedReplyStart::Size: size = static_cast<size_t>(readInt(head.data())); return SizeRead::Ok;
    case SizedReplyStart::Message: return SizeRead::Message;
    case SizedReplyStart::Refused: return SizeRead::Refused;
    case SizedReplyStart::TooBig: break;
    }
    x.fail("a file of " + std::to_string(readInt(head.data())) + " bytes is more than the workstation takes");
    return SizeRead::Failed;
}

enum class Fetch { Ok, Refused, Failed };

// "GetFile|name" inside the run's exchange: the bytes (empty when the server has none).
Fetch fetchFile(LinkExchange& x, const std::string& name, std::string& bytes) {
    if (!x.send(std::string(kGetFile) + "|" + name)) return Fetch::Failed;
    size_t size = 0;
    std::string head;
    switch (readSize(x, kListingFileLimit, size, head)) {
    case SizeRead::Ok: break;
    case SizeRead::Refused: return Fetch::Refused;
    case SizeRead::Message: x.fail("a message where the size of " + name + " was due"); return Fetch::Failed;
    case SizeRead::Failed: return Fetch::Failed;
    }
    std::optional<std::string> received = size == 0 ? std::string() : x.receiveExact(size);
    if (!received) return Fetch::Failed;
    bytes = std::move(*received);
    return Fetch::Ok;
}

// The answer to "querystr": the text cut to what the server reads, a blank when empty.
std::string queryTextAnswer(const ListingMessage& m, const ListingRunQuestions& q) {
    std::optional<std::string> answer;
    if (q.askText) answer = q.askText(m.field(0), m.field(1), m.field(2), m.field(3));
    std::string text = answer.value_or(std::string());
    if (text.size() > queryAnswerLimit(m)) text.resize(queryAnswerLimit(m));
    return text.empty() ? " " : text;
}

// The record numbers of a browse message, after "ACK".
std::optional<std::vector<int>> browseRecords(LinkExchange& x, const ListingMessage& m) {
    if (m.badCount) {
        x.fail("a browse message with the count \"" + m.field(0) + "\"");
        return std::nullopt;
    }
    if (!x.send(kAck)) return std::nullopt;
    if (m.count == 0) return std::vector<int>();
    std::optional<std::string> bytes = x.receiveExact(static_cast<size_t>(m.count) * kIntSize);
    if (!bytes) return std::nullopt;
    return readIntArray(bytes->data(), static_cast<size_t>(m.count));
}

// One message of a run: Next to read the next one, or how the run ends.
enum class Step { Next, EndOk, EndCancelled, Failed };

// A display the workstation does not open: refused, the server answers "Cancel".
bool refuseDisplay(LinkExchange& x, const char* word, const char* why) {
    logWrite(LOG_WARNING, QV_HERE, __LINE__, std::string("A listing display refused (") + why + "): " + word);
    return x.send(kNak);
}

int runMode(const PrtCtl& prt) {
    if (prt.toEditor) return 1;
    if (prt.preview) return 2;
    if (prt.html) return 3;
    return 0;
}

// The output file of the run: "ACK", the run's print-control record, then the file itself,
// kept under its local name in the work folder (a DESTINATION file under its bare name).
// "NAK" for a name that is no file name.
ListingRunStatus takeOutput(LinkExchange& x, const std::string& name, const std::filesystem::path& workFolder,
                            ListingRunEnd& end) {
    DebugLog("Succeeded. Display file: %s", name.c_str());
    const OutputKind kind = outputKind(name);
    end.ownFile = kind == OutputKind::OwnFile;
    const std::optional<std::string> local = localOutputName(name, kind);
    if (!local) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Output file not taken: " + name);
        return x.send(kNak) ? ListingRunStatus::Ok : ListingRunStatus::Failed;
    }
    if (!x.send(kAck)) return ListingRunStatus::Failed;
    DebugLog("PrtCtl size: %d", static_cast<int>(kPrtCtlBlockSize));
    std::optional<std::string> block = x.receiveExact(kPrtCtlBlockSize);
    if (!block) return ListingRunStatus::Failed;
    PrtCtl prt;
    unpackPrtCtl(reinterpret_cast<const uint8_t*>(block->data()), prt);
    DebugLog("getFile: %s %s", name.c_str(), local->c_str());
    std::string bytes;
    const Fetch fetched = fetchFile(x, name, bytes);
    if (fetched == Fetch::Failed) return ListingRunStatus::Failed;
    if (fetched == Fetch::Refused) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server refused the output file " + name);
    } else if (bytes.empty()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server sent nothing of the output file " + name);
    } else if (!platform::writeFileAtomically(workFolder / *local, bytes)) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Cannot write " + (workFolder / *local).string());
    } else {
        end.output = workFolder / *local;
    }
    // Names of the server's folders mean nothing here: the run's destination is the local copy.
    prt.destination = end.output.string();
    end.prt = std::move(prt);
    return ListingRunStatus::Ok;
}

// "Announce": "ACK", then the run's print-control record (1388 bytes).
Step takeAnnouncer(LinkExchange& x, const ListingMessage& m, const ListingRunQuestions& q) {
    if (!q.openAnnouncer) return refuseDisplay(x, kAnnounce, "no announcer here") ? Step::Next : Step::Failed;
    std::optional<AnnouncerMessage> message = parseAnnounceMessage(m.fields);
    if (!message) return refuseDisplay(x, kAnnounce, "out of shape") ? Step::Next : Step::Failed;
    if (!x.send(kAck)) return Step::Failed;
    std::optional<std::string> block = x.receiveExact(kPrtCtlBlockSize);
    if (!block) return Step::Failed;
    PrtCtl prt;
    unpackPrtCtl(reinterpret_cast<const uint8_t*>(block->data()), prt);
    q.openAnnouncer(*message, prt);
    return Step::Next;
}

// "LiveResultsEx": "ACK", the 4-byte record count and one byte per record, then "ACK" again.
Step takeBoard(LinkExchange& x, const ListingMessage& m, const ListingRunQuestions& q) {
    if (!q.openLiveResults) return refuseDisplay(x, kLiveResultsEx, "no board here") ? Step::Next : Step::Failed;
    std::optional<BoardMessage> message = parseLiveResultsMessage(m.fields);
    if (!message) return refuseDisplay(x, kLiveResultsEx, "out of shape") ? Step::Next : Step::Failed;
    if (!x.send(kAck)) return Step::Failed;
    std::optional<std::string> head = x.receiveExact(kIntSize);
    if (!head) return Step::Failed;
    std::optional<int> count = boardSelectionCount(*head);
    if (!count) {
        x.fail("a board selection of " + std::to_string(readInt(head->data())) + " records");
        return Step::Failed;
    }
    std::optional<std::string> bytes = *count ? x.receiveExact(static_cast<size_t>(*count)) : std::string();
    if (!bytes || !x.send(kAck)) return Step::Failed;
    q.openLiveResults(*message, std::vector<uint8_t>(bytes->begin(), bytes->end()));
    return Step::Next;
}

Step serveMessage(LinkExchange& x, const ListingMessage& m, const std::filesystem::path& workFolder,
                  const ListingRunQuestions& q, ListingRunEnd& end) {
    auto sent = [&](std::string_view bytes, Step then) { return x.send(bytes) ? then : Step::Failed; };
    switch (m.kind) {
    case Kind::End: return Step::EndOk;
    case Kind::Error: {
        const bool ok = q.okCancel && q.okCancel(m.field(0));
        DebugLog("Response: %d, %c", ok ? 1 : 0, ok ? 'Y' : 'N');
        if (ok) return sent("Y", Step::Next);
        DebugLog("Done");
        return sent("N", Step::EndOk);
    }
    case Kind::Warn:
        if (q.warn) q.warn(m.field(0));
        DebugLog("ACK to server. Leave loop.");
        return sent(kAck, Step::EndOk);
    case Kind::Info:
        if (q.warn) q.warn(m.field(0));
        return sent(kAck, Step::Next);
    case Kind::Query: {
        std::optional<int> n = parseStrictNumber(m.field(0));
        if (!n && q.askNumber) n = q.askNumber(m.field(0), m.field(1));
        return sent(intBytes(n.value_or(0)) + intBytes(n ? 1 : 0), n ? Step::Next : Step::EndOk);
    }
    case Kind::QueryText: return sent(queryTextAnswer(m, q), Step::Next);
    case Kind::IndexBrowse:
    case Kind::RemoveDupsBrowse: {
        const bool index = m.kind == Kind::IndexBrowse;
        if (index) DebugLog("IndexBrowse: %d", m.count);
        std::optional<std::vector<int>> records = browseRecords(x, m);
        if (!records) return Step::Failed;
        if (records->empty()) {
            if (q.inform) q.inform(index ? "No records to browse" : "No duplicates found");
        } else if (index) {
            DebugLog("Start up IndexBrowse: %d", m.count);
            if (q.browseListing) q.browseListing(*records);
        } else {
            DebugLog("RemoveDupsBrowse:%d", m.count);
            if (q.browseDuplicates) q.browseDuplicates(*records);
        }
        return Step::Next;
    }
    case Kind::Cancel:
        if (q.warn) q.warn(m.field(0));
        return Step::EndCancelled;
    case Kind::Announce: return takeAnnouncer(x, m, q);
    case Kind::LiveResults: return takeBoard(x, m, q);
    case Kind::Untitled:
        // Nothing to fetch; the server waits for an answer to any output name.
        DebugLog("Succeeded. Display file: %s", kUntitledOutput);
        return sent(kNak, Step::EndOk);
    case Kind::Refused:
        if (q.warn && !m.field(0).empty()) q.warn(m.field(0));
        return Step::EndCancelled;
    case Kind::OutputFile:
        switch (takeOutput(x, m.field(0), workFolder, end)) {
        case ListingRunStatus::Ok: return Step::EndOk;
        case ListingRunStatus::Cancelled: return Step::EndCancelled;
        case ListingRunStatus::Failed: break;
        }
        return Step::Failed;
    }
    return Step::Failed;
}

// "GetQuoravelFile|name" inside an exchange: the listing file's text as the server's loader
// reads it. The loader warns of a file it cannot find (the first warning kept), or asks for an
// included file's name, before it sends the size.
ListingFileStatus quoravelFile(LinkExchange& x, const std::string& name, const ListingRunQuestions& questions,
                               std::string& text, std::string& warning) {
    text.clear();
    if (!x.send(std::string(kGetQuoravelFile) + "|" + name)) return ListingFileStatus::Failed;
    for (int messages = 0;; ++messages) {
        size_t size = 0;
        std::string head;
        switch (readSize(x, kListingFileLimit, size, head)) {
        case SizeRead::Failed: return ListingFileStatus::Failed;
        case SizeRead::Refused: return ListingFileStatus::Refused;
        case SizeRead::Ok: {
            std::optional<std::string> bytes = size ? x.receiveExact(size) : std::string();
            if (!bytes) return ListingFileStatus::Failed;
            text = std::move(*bytes);
            return text.empty() ? ListingFileStatus::Missing : ListingFileStatus::Ok;
        }
        case SizeRead::Message: break;
        }
        std::optional<std::string> rest = x.receiveText(kListingMessageLimit - head.size());
        if (!rest) return ListingFileStatus::Failed;
        const ListingMessage m = parseListingMessage(head + *rest);
        if (messages == kMostLoaderMessages || (m.kind != Kind::Warn && m.kind != Kind::QueryText)) {
            x.fail("a message out of place in a listing file: " + head);
            return ListingFileStatus::Failed;
        }
        if (m.kind == Kind::Warn) {
            if (warning.empty()) warning = m.field(0);
            // The loader goes on whatever the answer.
            if (!x.send("Y")) return ListingFileStatus::Failed;
        } else if (!x.send(queryTextAnswer(m, questions))) {
            return ListingFileStatus::Failed;
        }
    }
}

}  // namespace

ListingFileStatus GetQuoravelFile(TCPClient& link, const std::string& name, const ListingRunQuestions& questions,
                                  std::string& text) {
    // A name that would change the request's fields, or too long for one request, is not sent.
    if (!isRequestFileName(name) ||
        std::string_view(kGetQuoravelFile).size() + 1 + name.size() > kFileRequestLimit) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Not fetched: a listing name that cannot be used");
        text.clear();
        return ListingFileStatus::Refused;
    }
    return link.exchange([&](LinkExchange& x) {
        std::string warning;
        const ListingFileStatus status = quoravelFile(x, name, questions, text, warning);
        if ((status == ListingFileStatus::Ok || status == ListingFileStatus::Missing) && !warning.empty()) {
            text = warning;
            return ListingFileStatus::Warned;
        }
        return status;
    });
}

FileStatus GetQuoravelFile(TCPClient& link, std::string_view name, const std::filesystem::path& folder) {
    std::optional<std::string> bare = bareFileName(name);
    const size_t requestSize = std::string_view(kGetQuoravelFile).size() + 1 + name.size();
    if (!bare || !isRequestFileName(name) || requestSize > kFileRequestLimit) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Not fetched: a file name that cannot be used");
        return FileStatus::BadName;
    }
    std::string text, warning;
    const ListingFileStatus status = link.exchange(
        [&](LinkExchange& x) { return quoravelFile(x, std::string(name), ListingRunQuestions{}, text, warning); });
    if (!warning.empty()) logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server: warn|" + warning);
    switch (status) {
    case ListingFileStatus::Ok: break;
    case ListingFileStatus::Missing: return FileStatus::Missing;
    case ListingFileStatus::Refused: return FileStatus::Refused;
    case ListingFileStatus::Warned:
    case ListingFileStatus::Failed: return FileStatus::LinkFailed;
    }
    if (!platform::writeFileAtomically(folder / *bare, text)) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Cannot write " + (folder / *bare).string());
        return FileStatus::NotWritten;
    }
    return FileStatus::Ok;
}

ListingRunStatus DoThisFile(TCPClient& link, const std::string& listing, const PrtCtl& prt,
                            const std::filesystem::path& workFolder, const ListingRunQuestions& questions,
                            ListingRunEnd& end) {
    end = {};
    return link.exchange([&](LinkExchange& x) {
        const std::string request = std::string(kDoThisFile) + "|" + listing + "|" + std::to_string(runMode(prt));
        DebugLog("%s", request.c_str());
        if (!x.send(request)) return ListingRunStatus::Failed;
        for (;;) {
            // The server may compute long between its messages: the run waits while the
            // connection lives.
            std::optional<std::string> message = x.receiveTextWhileAlive(kListingMessageLimit);
            if (!message) return ListingRunStatus::Failed;
            DebugLog("Response: %s", message->c_str());
            switch (serveMessage(x, parseListingMessage(*message), workFolder, questions, end)) {
            case Step::Next: continue;
            case Step::EndOk: return ListingRunStatus::Ok;
            case Step::EndCancelled: return ListingRunStatus::Cancelled;
            case Step::Failed: return ListingRunStatus::Failed;
            }
        }
    });
}

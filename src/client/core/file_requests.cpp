#include "client/core/file_requests.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/file_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "core/text_files.h"
#include "platform/atomic_file.h"

#include <algorithm>

namespace fs = std::filesystem;
using protocol::FileSizeReply;

namespace {

constexpr size_t kRequestLimit = 127;
constexpr size_t kChunk = 256 * 1024;

// The request word and its fields; empty when a field may not stand in a request.
std::string request(std::string_view word, std::string_view name, std::string_view more = {}) {
    if (!protocol::isRequestFileName(name)) return {};
    std::string text = std::string(word) + "|" + std::string(name);
    if (!more.empty()) text += "|" + std::string(more);
    return text.size() <= kRequestLimit ? text : std::string();
}

// The size before a file's bytes: 4 bytes, or "NAK" for a refused name.
std::optional<FileSizeReply> receiveSize(LinkExchange& x) {
    std::optional<std::string> head = x.receiveText(protocol::kIntSize, {protocol::kNak});
    if (!head) return std::nullopt;
    if (*head != protocol::kNak && head->size() < protocol::kIntSize) {
        std::optional<std::string> rest = x.receiveExact(protocol::kIntSize - head->size());
        if (!rest) return std::nullopt;
        *head += *rest;
    }
    return protocol::parseFileSize(*head);
}

// One sized-file exchange: the bytes are streamed into the local file, which replaces an
// older copy only when all of them came.
FileStatus fetch(TCPClient& link, std::string_view word, std::string_view serverName, const fs::path& folder,
                 std::string_view localName) {
    std::optional<std::string> bare = protocol::bareFileName(localName.empty() ? serverName : localName);
    const std::string text = request(word, serverName);
    if (!bare || text.empty()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Not fetched: a file name that cannot be used");
        return FileStatus::BadName;
    }
    const fs::path target = folder / *bare;
    return link.exchange([&](LinkExchange& x) {
        if (!x.send(text)) return FileStatus::LinkFailed;
        DebugLog("%s", text.c_str());
        std::optional<FileSizeReply> size = receiveSize(x);
        if (!size) return FileStatus::LinkFailed;
        switch (size->kind) {
        case FileSizeReply::Kind::Refused: return FileStatus::Refused;
        case FileSizeReply::Kind::Missing: return FileStatus::Missing;
        case FileSizeReply::Kind::Broken:
        case FileSizeReply::Kind::Warning: x.fail("a reply that is no file size"); return FileStatus::LinkFailed;
        case FileSizeReply::Kind::TooLarge:
        case FileSizeReply::Kind::Ok: break;
        }
        const bool keep = size->kind == FileSizeReply::Kind::Ok;
        platform::AtomicFileWriter writer(target);
        bool written = keep && writer.isOpen();
        for (int64_t left = size->size; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(left, kChunk));
            std::optional<std::string> bytes = x.receiveExact(n);
            if (!bytes) {
                DebugLog("Didn't get proper size");
                return FileStatus::LinkFailed;
            }
            if (written) written = writer.write(*bytes);
            left -= static_cast<int64_t>(n);
        }
        if (!keep) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "Not kept: " + std::string(serverName) + " of " + std::to_string(size->size) + " bytes");
            return FileStatus::TooLarge;
        }
        if (!written || !writer.commit()) {
            logWrite(LOG_ERROR, QV_HERE, __LINE__, "Cannot write " + target.string());
            return FileStatus::NotWritten;
        }
        return FileStatus::Ok;
    });
}

}  // namespace

FileStatus GetFile(TCPClient& link, std::string_view serverName, const fs::path& folder, std::string_view localName) {
    return fetch(link, protocol::kGetFile, serverName, folder, localName);
}

std::optional<int32_t> getFileSize(TCPClient& link, std::string_view name) {
    const std::string text = request(protocol::kGetFileSize, name);
    if (text.empty()) return 0;
    return link.exchange([&](LinkExchange& x) -> std::optional<int32_t> {
        if (!x.send(text)) return std::nullopt;
        std::optional<FileSizeReply> size = receiveSize(x);
        if (!size) return std::nullopt;
        return size->kind == FileSizeReply::Kind::Refused ? 0 : size->size;
    });
}

FileStatus sendFile(TCPClient& link, const fs::path& localPath, std::string_view serverName) {
    std::optional<std::string> bytes = readWholeFile(localPath.string());
    if (!bytes) {
        logWrite(LOG_WARNING, __func__, __LINE__, "File " + localPath.string() + " does not exist. Can't send.");
        return FileStatus::NotWritten;
    }
    const std::string text = request(protocol::kSendFile, serverName, std::to_string(bytes->size()) + "|");
    if (text.empty()) return FileStatus::BadName;
    return link.exchange([&](LinkExchange& x) {
        if (!x.send(text)) return FileStatus::LinkFailed;
        DebugLog("%s", text.c_str());
        std::optional<std::string> go = x.receiveText(127, {protocol::kAck, protocol::kNak});
        if (!go) return FileStatus::LinkFailed;
        // A refused upload: the server takes no bytes, and the person is told the right.
        if (*go != protocol::kAck) {
            if (*go == protocol::kNak) x.refused(text);
            return FileStatus::Refused;
        }
        if (!x.send(*bytes)) return FileStatus::LinkFailed;
        std::optional<std::string> answer = x.receiveText(31, {protocol::kAck, protocol::kNak});
        if (!answer) return FileStatus::LinkFailed;
        DebugLog("Response from sendFile: %s", answer->c_str());
        return *answer == protocol::kAck ? FileStatus::Ok : FileStatus::Refused;
    });
}

std::optional<std::vector<std::string>> getLstFiles(TCPClient& link) {
    return link.exchange([&](LinkExchange& x) -> std::optional<std::vector<std::string>> {
        if (!x.send(protocol::kGetLstFiles)) return std::nullopt;
        std::string reply;
        while (reply.size() < protocol::kMaxFileListSize) {
            std::optional<std::string> more = x.receiveText(protocol::kMaxFileListSize - reply.size());
            if (!more) return std::nullopt;
            reply += *more;
            if (std::optional<std::vector<std::string>> list = protocol::parseFileList(reply)) return list;
            if (more->empty()) break;
        }
        x.fail("a list of listing files without its end");
        return std::nullopt;
    });
}

const char* fileStatusText(FileStatus status) {
    switch (status) {
    case FileStatus::Ok: return "received";
    case FileStatus::Missing: return "missing on the server";
    case FileStatus::Refused: return "refused by the server";
    case FileStatus::TooLarge: return "too large";
    case FileStatus::NotWritten: return "not written";
    case FileStatus::BadName: return "a name that cannot be used";
    case FileStatus::LinkFailed: return "the link failed";
    }
    return "";
}

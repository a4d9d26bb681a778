#include "client/core/listing_file_requests.h"

#include "client/core/tcp_client.h"
#include "core/protocol/file_replies.h"
#include "core/protocol/protocol_words.h"

namespace {

constexpr size_t kRequestLimit = 127;
constexpr size_t kReplyLimit = 255;

// One request with a file name and its text reply; nullopt when the name cannot stand in a
// request or the link failed.
std::optional<std::string> askAbout(TCPClient& link, const char* word, const std::string& fileName) {
    const std::string text = std::string(word) + "|" + fileName;
    if (!protocol::isRequestFileName(fileName) || text.size() > kRequestLimit) return std::nullopt;
    return link.exchange([&](LinkExchange& x) -> std::optional<std::string> {
        if (!x.send(text)) return std::nullopt;
        return x.receiveText(kReplyLimit, {protocol::kNak});
    });
}

}  // namespace

std::optional<std::string> getComment(TCPClient& link, const std::string& fileName) {
    std::optional<std::string> reply = askAbout(link, protocol::kGetComment, fileName);
    if (!reply) return std::nullopt;
    // A blank stands for no comment.
    if (*reply == protocol::kNak || *reply == " ") return std::string();
    while (!reply->empty() && (reply->back() == '\r' || reply->back() == '\n')) reply->pop_back();
    return reply;
}

std::optional<std::string> CheckColorPriority(TCPClient& link, const std::string& fileName) {
    std::optional<std::string> reply = askAbout(link, protocol::kCheckColorPriority, fileName);
    if (!reply || reply->empty() || *reply == protocol::kNak) return std::nullopt;
    return protocol::bareFileName(*reply);
}

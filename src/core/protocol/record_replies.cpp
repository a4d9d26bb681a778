#include "core/protocol/record_replies.h"

#include "core/protocol/logon_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/tcp_message.h"
#include "core/protocol/wire_ints.h"

#include <algorithm>

namespace protocol {

WriteAnswer parseWriteAnswer(std::string_view reply) {
    if (reply == kAck) return WriteAnswer::Ack;
    return isNak(reply) ? WriteAnswer::Nak : WriteAnswer::Other;
}

std::optional<int> parseCount(std::string_view bytes, int most) {
    if (bytes.size() != kIntSize) return std::nullopt;
    const int value = readInt(bytes.data());
    if (value < 0 || value > most) return std::nullopt;
    return value;
}

ImageReply parseRecordImage(std::string_view bytes, size_t length) {
    if (length < 2 || length > kMaxRecordLength || bytes.size() != length) return ImageReply::Malformed;
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; })) return ImageReply::NoRecord;
    return ImageReply::Record;
}

ImageReply parseRecordImages(std::string_view bytes, size_t count, size_t length, std::vector<std::string>& images) {
    images.clear();
    if (length < 2 || length > kMaxRecordLength || count > static_cast<size_t>(kMostRecordsARequest) ||
        bytes.size() != count * length)
        return ImageReply::Malformed;
    ImageReply reply = ImageReply::Record;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view image = bytes.substr(i * length, length);
        if (parseRecordImage(image, length) == ImageReply::NoRecord) reply = ImageReply::NoRecord;
        images.emplace_back(image);
    }
    if (reply != ImageReply::Record) images.clear();
    return reply;
}

std::optional<std::vector<int>> parseRecordList(std::string_view bytes, size_t count, int records) {
    if (records < 0 || count > static_cast<size_t>(kMaxRecordCount) || bytes.size() != count * kIntSize)
        return std::nullopt;
    std::vector<int> list = readIntArray(bytes.data(), count);
    if (std::any_of(list.begin(), list.end(), [&](int r) { return r < 0 || r >= records; })) return std::nullopt;
    return list;
}

std::vector<int> indexEntries(const std::vector<int>& block) {
    auto end = std::find(block.begin(), block.end(), 0);
    return std::vector<int>(block.begin(), end);
}

std::optional<int> parseSearchAnswer(std::string_view reply, int records) {
    TcpMessage m(reply);
    if (m.command() != kAck || m.size() != 2) return std::nullopt;
    std::optional<int> found = m.strictNumber(1);
    if (!found || *found < -1 || *found >= records) return std::nullopt;
    return found;
}

TextProgress searchAnswerProgress(std::string_view received) {
    const std::string_view head = "ACK|";
    if (received.size() > head.size() && received.substr(0, head.size()) == head) {
        std::string_view number = received.substr(head.size());
        if (number[0] == '-') number.remove_prefix(1);
        const bool digits =
            !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? TextProgress::Done : TextProgress::Open;
    }
    if (head.substr(0, received.size()) == received) return TextProgress::Prefix;
    return textProgress(received, {kNak});
}

bool isRequestText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == kSeparator || u < 0x20 || u == 0x7F;
    });
}

}  // namespace protocol

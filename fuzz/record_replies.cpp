// The replies a workstation reads for its record requests: write answers, counts, record
// images and pages of them, record lists and indexes, search answers. The first byte sets the sizes the reader
// expects (the record length, the record count); the rest is the reply. What a reader gives
// back must stay within those sizes.

#include "core/protocol/protocol_words.h"
#include "core/protocol/record_replies.h"
#include "core/protocol/wire_ints.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

using namespace protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    (void)parseWriteAnswer(whole);
    (void)isRequestText(whole);
    // Whole means "NAK", or "ACK|" and digits; whether they name a record is read after.
    if (searchAnswerProgress(whole) == TextProgress::Done && whole != "NAK") {
        std::string_view digits = whole.substr(std::min<size_t>(4, size));
        if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
        if (whole.substr(0, 4) != "ACK|" || digits.empty() ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            std::abort();
    }
    if (std::optional<int> found = parseSearchAnswer(whole, 1000); found && (*found < -1 || *found >= 1000))
        std::abort();
    if (std::optional<int> n = parseCount(whole.substr(0, kIntSize), 1000); n && (*n < 0 || *n > 1000)) std::abort();
    if (size == 0) return 0;

    const size_t length = 2 + data[0];
    const int records = data[0];
    const std::string_view reply = whole.substr(1);
    if (parseRecordImage(reply, length) != ImageReply::Malformed && reply.size() != length) std::abort();
    // A page of records: whole images of the length, or none.
    std::vector<std::string> images;
    const size_t pages = std::min<size_t>(reply.size() / length, kMostRecordsARequest);
    const ImageReply page = parseRecordImages(reply, pages, length, images);
    if (page == ImageReply::Record && (images.size() != pages || reply.size() != pages * length)) std::abort();
    if (page != ImageReply::Record && !images.empty()) std::abort();
    for (const std::string& image : images)
        if (image.size() != length) std::abort();
    const size_t count = reply.size() / kIntSize;
    if (std::optional<std::vector<int>> list = parseRecordList(reply, count, records)) {
        if (list->size() != count || reply.size() % kIntSize != 0) std::abort();
        for (int r : *list)
            if (r < 0 || r >= records) std::abort();
        if (indexEntries(*list).size() > list->size()) std::abort();
    }
    // A count that asks for more than the bytes hold is refused, never allocated.
    if (parseRecordList(reply, static_cast<size_t>(kMaxRecordCount) + 1, records)) std::abort();
    return 0;
}

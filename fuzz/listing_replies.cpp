// The replies a workstation reads of its listing runs: the list of listing files, each message
// of a running listing, the start of a sized file, and the local name of an output file. What
// the readers give back must stay within the protocol's limits and inside the work folder.

#include "core/protocol/file_replies.h"
#include "core/protocol/listing_replies.h"
#include "core/protocol/wire_ints.h"

#include <cstdlib>
#include <string_view>

using namespace protocol;

namespace {

bool hasControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

// A name the workstation writes under: one plain name, no folder.
void checkBareName(const std::optional<std::string>& name) {
    if (!name) return;
    if (name->empty() || *name == "." || *name == ".." || name->size() > 255) std::abort();
    if (name->find('/') != std::string::npos || name->find('\\') != std::string::npos || hasControl(*name)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);

    if (std::optional<std::vector<std::string>> names = parseFileList(reply))
        for (const std::string& name : *names) {
            if (name.empty() || name.size() > 255 || hasControl(name)) std::abort();
            if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) std::abort();
        }

    const ListingMessage m = parseListingMessage(reply);
    if (m.count < 0 || m.count > kBrowseRecordsLimit || (m.badCount && m.count != 0)) std::abort();
    if (m.kind == ListingMessage::Kind::QueryText && queryAnswerLimit(m) > 160) std::abort();
    if (m.kind == ListingMessage::Kind::OutputFile) {
        checkBareName(localOutputName(m.field(0), outputKind(m.field(0))));
    }
    checkBareName(bareFileName(reply));

    const std::string_view head = reply.substr(0, 4);
    if (sizedReplyStart(head, kListingFileLimit) == SizedReplyStart::Size) {
        if (head.size() != kIntSize) std::abort();
        const int32_t n = readInt(head.data());
        if (n < 0 || static_cast<size_t>(n) > kListingFileLimit) std::abort();
    }
    return 0;
}

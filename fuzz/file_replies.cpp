// The file replies a workstation reads: the size before a file's bytes, the list of listing
// files, and the names the server gives to files. A size is kept only within the cap, and a
// name the client keeps never leads out of its folder.

#include "core/protocol/file_replies.h"

#include <cstdlib>
#include <string_view>

using namespace protocol;

namespace {

void checkBare(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) std::abort();
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);

    FileSizeReply head = parseFileSize(reply);
    if (head.kind == FileSizeReply::Kind::Ok && (head.size <= 0 || head.size > kMaxFetchedFileSize)) std::abort();
    if (size >= 4) (void)parseFileSize(reply.substr(0, 4), 16);

    if (std::optional<std::vector<std::string>> list = parseFileList(reply))
        for (const std::string& name : *list) checkBare(name);

    if (std::optional<std::string> bare = bareFileName(reply)) checkBare(*bare);
    if (isRequestFileName(reply) && reply.find('|') != std::string_view::npos) std::abort();
    return 0;
}

/*
 * Sorts the size reply that leads a file into a kind, splits the listing-file list into names, and
 * cuts or refuses names. The functions hold no state and call each other in one direction:
 * parseFileList puts each name through bareFileName, which tests it with hasControl, as
 * isRequestFileName does. Bad input comes back as a kind, nullopt or false.
 */
#include "core/protocol/file_replies.h"

#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"

namespace protocol {

namespace {

bool hasControl(std::string_view text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

FileSizeReply parseFileSize(std::string_view reply, int32_t cap) {
    FileSizeReply r;
    if (reply == kNak) {
        r.kind = FileSizeReply::Kind::Refused;
        return r;
    }
    // Tested before the length, since the word is 4 bytes long and would otherwise be read as a
    // size.
    if (reply == kWarningStart) {
        r.kind = FileSizeReply::Kind::Warning;
        return r;
    }
    // The kind starts as Broken, so a reply of another length returns Broken with size 0.
    if (reply.size() != kIntSize) return r;
    r.size = readInt(reply.data());
    if (r.size < 0) r.kind = FileSizeReply::Kind::Broken;
    else if (r.size == 0) r.kind = FileSizeReply::Kind::Missing;
    else if (r.size > cap) r.kind = FileSizeReply::Kind::TooLarge;
    else r.kind = FileSizeReply::Kind::Ok;
    return r;
}

std::optional<std::vector<std::string>> parseFileList(std::string_view reply) {
    const std::string_view end(kListEnd);
    // The mark alone is a whole list: it leaves one empty name, which is dropped, and gives an
    // empty vector instead of nullopt.
    if (reply.size() < end.size() || reply.substr(reply.size() - end.size()) != end) return std::nullopt;
    // The last name's CR LF is the end mark's first.
    std::string_view names = reply.substr(0, reply.size() - end.size() + 2);
    std::vector<std::string> list;
    while (!names.empty()) {
        size_t cut = names.find("\r\n");
        if (cut == std::string_view::npos) cut = names.size();
        std::string_view name = names.substr(0, cut);
        // A name that bareFileName would shorten is dropped, not kept in its short form: "x/a.lst"
        // becomes "a.lst", differs, and is left out.
        if (std::optional<std::string> bare = bareFileName(name); bare && *bare == name) list.push_back(*bare);
        // Where no CR LF was found, cut + 2 lies past the end, and remove_prefix must not go
        // there.
        names.remove_prefix(std::min(names.size(), cut + 2));
    }
    return list;
}

std::optional<std::string> bareFileName(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // A Windows drive ("C:name") names no folder of the work folder either.
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    // Tested after the cuts, so "dir/", "C:" and "C:.." are refused too.
    if (name.empty() || name == "." || name == ".." || name.size() > 255 || hasControl(name)) return std::nullopt;
    return std::string(name);
}

// A '|' would split the name into two fields of the request. Slashes pass here, unlike in a bare
// name.
bool isRequestFileName(std::string_view name) {
    return !name.empty() && name.find('|') == std::string_view::npos && !hasControl(name);
}

}  // namespace protocol

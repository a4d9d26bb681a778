#pragma once
// The file replies as the client reads them: the 4-byte size before a file's bytes
// ("GetFile", "GetQuoravelFile"), the list of listing files ("getLstFiles"), and the names
// the server gives to files, which the client keeps only as bare names in its work folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The largest file the client takes from the server.
inline constexpr int32_t kMaxFetchedFileSize = 64 * 1024 * 1024;
// The longest list of listing files, end mark included.
inline constexpr size_t kMaxFileListSize = 1024 * 1024;

struct FileSizeReply {
    enum class Kind {
        Ok,        // `size` bytes follow
        Missing,   // size 0: the server has no such file (or it is empty)
        Refused,   // "NAK": the server refused the name; no bytes follow
        TooLarge,  // more than the cap: the bytes follow, and are not kept
        Broken,    // a negative size: the connection is out of step
        Warning,   // "warn": the server's loader tells of a missing file and waits for an
                   // answer; the size comes after it
    };
    Kind kind = Kind::Broken;
    int32_t size = 0;
};

// The beginning of the server loader's warning ("warn|..."), which no size within the cap has.
inline constexpr std::string_view kWarningStart = "warn";

// The reply before a file's bytes: exactly 4 bytes of size, "NAK", or the start of a warning.
FileSizeReply parseFileSize(std::string_view reply, int32_t cap = kMaxFetchedFileSize);

// The names of a "getLstFiles" reply, each ended by CR LF, the whole ended by the end mark;
// nullopt while the end mark has not come. Names that are no bare file name are left out.
std::optional<std::vector<std::string>> parseFileList(std::string_view reply);

// The name as the client keeps it: the part after the last '/' or '\'; nullopt for a name
// that is empty, ".", "..", longer than 255 bytes or holds a control character.
std::optional<std::string> bareFileName(std::string_view name);

// True for a name that may stand in a request's field: no '|' and no control character.
bool isRequestFileName(std::string_view name);

}  // namespace protocol

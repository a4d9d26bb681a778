#pragma once
// The file requests of the workstation: fetching a file of the server ("GetFile"), a listing
// file as the server's loader reads it ("GetQuoravelFile"), the size of a program-folder file
// ("getFileSize"), the listing files the role may run ("getLstFiles") and sending a saved file
// back ("sendFile"). A fetched file is written only into the given folder, under its bare
// name; a size is checked against the cap before anything is kept.

#include "client/core/tcp_client.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class FileStatus {
    Ok,
    Missing,     // the server has no such file (or it is empty)
    Refused,     // the server refused the name, or a saved file was not taken ("NAK")
    TooLarge,    // larger than the client takes; the bytes were read and dropped
    NotWritten,  // the local file could not be made or read
    BadName,     // a name that no request or local file may carry
    LinkFailed,  // the link is lost
};

// Fetches the server's file into folder/<bare local name> (the server's name when localName
// is empty). The local file is written only when the whole file came.
[[nodiscard]] FileStatus GetFile(TCPClient& link, std::string_view serverName, const std::filesystem::path& folder,
                                 std::string_view localName = {});
// The same for "GetQuoravelFile": the listing file's text as the server loads it.
[[nodiscard]] FileStatus GetQuoravelFile(TCPClient& link, std::string_view name, const std::filesystem::path& folder);
// The size the server reports of its program-folder file; nullopt when the link failed.
[[nodiscard]] std::optional<int32_t> getFileSize(TCPClient& link, std::string_view name);
// Sends the local file to be stored under serverName in the server's race folder. Ok only
// when the server answered "ACK" after the bytes.
[[nodiscard]] FileStatus sendFile(TCPClient& link, const std::filesystem::path& localPath, std::string_view serverName);
// The listing files the role may run; nullopt when the link failed or the list never ended.
[[nodiscard]] std::optional<std::vector<std::string>> getLstFiles(TCPClient& link);

const char* fileStatusText(FileStatus status);

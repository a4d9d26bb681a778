#pragma once
// A file sent to a client from disk, a piece at a time, so that a request holds one piece in
// memory whatever the file's size. A file that may hold the server's secrets goes without its
// secret lines (secret_lines.h): its size is then counted by reading it through once first.

#include "server/secret_lines.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

class FilePieces {
public:
    static constexpr size_t kPieceBytes = 64 * 1024;

    FilePieces(const std::string& path, bool withoutSecrets);
    ~FilePieces();
    FilePieces(const FilePieces&) = delete;
    FilePieces& operator=(const FilePieces&) = delete;

    // The number of bytes the pieces give; nullopt when the file cannot be read.
    std::optional<int64_t> size();
    // The next piece, empty at the end; nullopt when the file cannot be read. The pieces give
    // exactly the bytes size() counted, or fail. A piece lasts until the next call.
    std::optional<std::string_view> next();

private:
    // Reads the next piece of the file into read_; false on a read error.
    bool read();

    std::FILE* file_ = nullptr;
    const bool withoutSecrets_;
    SecretLineFilter filter_;
    std::string read_;
    std::string out_;
    std::optional<int64_t> size_;
    int64_t given_ = 0;
    bool ended_ = false;
};

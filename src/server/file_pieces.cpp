/*
 * Reads a file in fixed blocks, optionally passes them through the secret-line filter, and holds
 * the output to a total fixed beforehand. next() calls size() itself, so the total is known before
 * the first piece whichever the caller asks for first.
 */
#include "server/file_pieces.h"

#include <sys/stat.h>

FilePieces::FilePieces(const std::string& path, bool withoutSecrets)
    : file_(std::fopen(path.c_str(), "rb")), withoutSecrets_(withoutSecrets) {}

FilePieces::~FilePieces() {
    if (file_) std::fclose(file_);
}

bool FilePieces::read() {
    read_.resize(kPieceBytes);
    const size_t n = std::fread(read_.data(), 1, read_.size(), file_);
    read_.resize(n);
    return n == kPieceBytes || !std::ferror(file_);
}

std::optional<int64_t> FilePieces::size() {
    if (size_ || !file_) return size_;
    if (!withoutSecrets_) {
        struct stat st {};
        if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        size_ = static_cast<int64_t>(st.st_size);
        return size_;
    }
    // A filter of its own, so that filter_ is still unused when next() starts over from the
    // rewound file.
    SecretLineFilter filter;
    int64_t counted = 0;
    for (;;) {
        if (!read()) return std::nullopt;
        out_.clear();
        if (read_.empty()) filter.finish(out_);
        else filter.feed(read_, out_);
        counted += static_cast<int64_t>(out_.size());
        if (read_.empty()) break;
    }
    std::rewind(file_);
    size_ = counted;
    return size_;
}

std::optional<std::string_view> FilePieces::next() {
    if (ended_) return std::string_view();
    if (!size()) return std::nullopt;
    out_.clear();
    bool atEnd = false;
    // The filter may give nothing for a block, and an empty piece would mean the end, so reading
    // goes on until there is output.
    while (out_.empty() && !atEnd) {
        if (!read()) return std::nullopt;
        atEnd = read_.empty();
        if (!withoutSecrets_) out_.swap(read_);
        else if (atEnd) filter_.finish(out_);
        else filter_.feed(read_, out_);
    }
    // A file that grew meanwhile gives what was counted; one that shrank fails.
    const int64_t left = *size_ - given_;
    if (static_cast<int64_t>(out_.size()) >= left) {
        out_.resize(static_cast<size_t>(left));
        ended_ = true;
    } else if (atEnd) {
        return std::nullopt;
    }
    // For 150000 unfiltered bytes the pieces are 65536, 65536 and 18928.
    given_ += static_cast<int64_t>(out_.size());
    return std::string_view(out_);
}

#include "listing/listing_comment.h"

#include "core/text_files.h"
#include "racedb/race_files.h"

#include <strings.h>

namespace {

constexpr size_t kFirstLineLength = 99;
constexpr size_t kCommentLength = 119;

}  // namespace

std::string listingCommentOfFile(const std::string& path) {
    std::optional<std::string> text = readWholeFile(path);
    if (!text) return {};
    std::string line = text->substr(0, text->find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kFirstLineLength) line.resize(kFirstLineLength);
    std::string comment;
    if (line.size() >= 7 && strncasecmp(line.c_str(), "COMMENT", 7) == 0)
        comment = line.size() > 20 ? line.substr(20) : "";
    else if (!line.empty() && (line[0] == ' ' || line[0] == '*')) comment = line.substr(1);
    if (comment.size() > kCommentLength) comment.resize(kCommentLength);
    return comment;
}

std::string getListingComment(const std::string& fileName) {
    return listingCommentOfFile(raceFiles().openForReading(fileName));
}

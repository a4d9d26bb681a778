#pragma once
// The comment of a listing file: its first line, when that line is a COMMENT statement (the
// text from column 21) or begins with a blank or '*' (the text from column 2). At most 119
// characters; empty when the file has none or cannot be read.

#include <string>

std::string getListingComment(const std::string& fileName);
// The same for a path.
std::string listingCommentOfFile(const std::string& path);

#pragma once
// Text helpers of the listing language: comparisons without regard to case, trimming, and the
// comment blocks that listing and batch files share.

#include <cctype>
#include <string>
#include <string_view>

inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

inline bool beginsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

inline void trimRight(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

inline std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "/* ... */" on one line makes the line a comment; "/*" without its end opens a block that
// lasts to the line holding "*/". Lines of one character are never tested for the marks.
class CommentBlocks {
public:
    // True when the line is a comment or lies in a block.
    bool skip(const std::string& text) {
        if (text.size() > 1) {
            size_t open = text.find("/*");
            if (open != std::string::npos && text.find("*/", open) != std::string::npos) return true;
            if (open != std::string::npos) inBlock_ = true;
            if (text.find("*/") != std::string::npos) {
                inBlock_ = false;
                return true;
            }
        }
        return inBlock_;
    }

private:
    bool inBlock_ = false;
};

#include "core/outside_programs.h"

#include <cctype>
#include <cstdio>

std::vector<std::string> splitCommandText(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string fileUri(const std::string& path, const std::string& folder) {
    std::string full = path;
    if (full.empty() || full[0] != '/') full = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + path;
    std::string uri = "file://";
    for (unsigned char c : full) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

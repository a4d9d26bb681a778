#include "racedb/race_keywords.h"

#include "core/app_globals.h"
#include "core/race_paths.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string trimmedRight(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

bool isUnder(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the empty element after a trailing '/'
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

std::filesystem::path canonical(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    std::filesystem::path result = std::filesystem::weakly_canonical(absolute, error);
    return error ? std::filesystem::path() : result;
}

}  // namespace

KeywordLine splitKeywordLine(std::string_view line) {
    KeywordLine out;
    out.keyword = trimmedRight(line.substr(0, std::min<size_t>(19, line.size())));
    std::transform(out.keyword.begin(), out.keyword.end(), out.keyword.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (line.size() > 20) out.value = trimmedRight(line.substr(20));
    return out;
}

bool insideRaceOrHomeFolder(const std::string& path) {
    std::filesystem::path target = canonical(path);
    if (target.empty()) return false;
    for (const std::string* root : {&raceFolder, &homePath}) {
        if (root->empty()) continue;
        std::filesystem::path base = canonical(*root);
        if (!base.empty() && isUnder(target, base)) return true;
    }
    return false;
}

std::string lookUpPath(std::string_view value) {
    std::string path(value);
    std::replace(path.begin(), path.end(), '\\', '/');
    bool namesFolder = !path.empty() && (path[0] == '/' || path[0] == '.' || path.find('/') != std::string::npos);
    return namesFolder ? path : raceFolder + path;
}

/*
 * Builds file paths by joining text, with the race and program folders taken from globals; the
 * disk is not consulted. prefixFileName and findByFileName both cut the path with fileNameStart.
 */
#include "core/paths.h"

#include "core/app_globals.h"
#include "core/race_paths.h"

namespace {

size_t fileNameStart(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

void addBackslash(std::string& path) {
    if (!path.empty() && path.back() != ':' && path.back() != '/') path += '/';
}

std::string raceFilePath(const char* extension) {
    std::string path = raceFolder + raceName;
    if (extension) {
        path += '.';
        path += extension;
    }
    return path;
}

std::string homeFilePath(std::string_view name) { return homePath + std::string(name); }

std::string prefixFileName(int number, std::string_view path) {
    size_t start = fileNameStart(path);
    // The folder part keeps its '/': 3 and "a/b.txt" give "a/3_b.txt".
    std::string result(path.substr(0, start));
    result += std::to_string(number);
    result += '_';
    result += path.substr(start);
    return result;
}

std::string findByFileName(std::span<const std::string> list, std::string_view path) {
    std::string_view fileName = path.substr(fileNameStart(path));
    // The name may stand anywhere in an entry, so "a.txt" also finds "data.txt"; a path ending in
    // '/' has an empty file name and gets the first entry.
    for (const std::string& text : list)
        if (text.find(fileName) != std::string::npos) return text;
    return std::string(path);
}

#include "racedb/written_files.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::mutex& recordsMutex() {
    static std::mutex mutex;
    return mutex;
}

template <typename T>
bool takeNumber(std::string_view& line, T& value) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) return false;
    const auto [end, error] = std::from_chars(line.data(), line.data() + blank, value);
    if (error != std::errc() || end != line.data() + blank) return false;
    line.remove_prefix(blank + 1);
    return true;
}

}  // namespace

std::vector<WrittenFile> parseWrittenFiles(std::string_view text) {
    std::vector<WrittenFile> files;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        WrittenFile file;
        if (!takeNumber(line, file.size) || !takeNumber(line, file.modified) || line.empty()) continue;
        if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            continue;
        file.inside.assign(line);
        files.push_back(std::move(file));
    }
    return files;
}

std::string writtenFilesText(const std::vector<WrittenFile>& files) {
    std::string text;
    for (const WrittenFile& f : files)
        text += std::to_string(f.size) + " " + std::to_string(f.modified) + " " + f.inside + "\n";
    return text;
}

WrittenFiles::WrittenFiles(std::string folder, std::string record)
    : folder_(std::move(folder)), record_(std::move(record)) {}

std::optional<WrittenFile> WrittenFiles::stamp(const std::string& path) const {
    std::optional<fs::path> inside = platform::realPathInside(folder_, path);
    struct stat st {};
    if (!inside || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return WrittenFile{inside->generic_string(), static_cast<uint64_t>(st.st_size),
                       static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::vector<WrittenFile> WrittenFiles::read() const {
    std::ifstream in(fs::path(folder_) / record_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return parseWrittenFiles(text.str());
}

std::vector<WrittenFile> WrittenFiles::current() const {
    std::lock_guard lock(recordsMutex());
    std::vector<WrittenFile> kept;
    for (WrittenFile& f : read()) {
        std::optional<WrittenFile> now = stamp((fs::path(folder_) / f.inside).string());
        if (now && *now == f) kept.push_back(std::move(f));
    }
    return kept;
}

bool WrittenFiles::wroteIt(const std::string& path) const {
    std::optional<WrittenFile> now = stamp(path);
    if (!now) return false;
    std::lock_guard lock(recordsMutex());
    const std::vector<WrittenFile> files = read();
    return std::find(files.begin(), files.end(), *now) != files.end();
}

bool WrittenFiles::note(const std::vector<std::string>& paths) {
    if (folder_.empty()) return false;
    std::lock_guard lock(recordsMutex());
    std::vector<WrittenFile> noted;
    for (const std::string& path : paths)
        if (std::optional<WrittenFile> now = stamp(path)) noted.push_back(std::move(*now));
    std::vector<WrittenFile> kept;
    for (WrittenFile& f : read()) {
        if (std::any_of(noted.begin(), noted.end(), [&](const WrittenFile& n) { return n.inside == f.inside; })) continue;
        std::optional<WrittenFile> now = stamp((fs::path(folder_) / f.inside).string());
        if (now && *now == f) kept.push_back(std::move(f));
    }
    kept.insert(kept.end(), noted.begin(), noted.end());
    if (platform::writeFileAtomically(fs::path(folder_) / record_, writtenFilesText(kept))) return true;
    logWrite(LOG_ERROR, QV_HERE, __LINE__, "Can't write " + (fs::path(folder_) / record_).string());
    return false;
}

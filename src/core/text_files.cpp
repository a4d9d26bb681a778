/*
 * Reads, writes and examines files by path, and turns a text file into a self-scrolling web page.
 * Paths go through the platform layer, either by its open and exists calls or by
 * resolveExistingPath before a direct system call. Readers report a file that cannot be opened as
 * an empty result or zero, not as an error. Writers build the new content in an AtomicFileWriter,
 * and it takes effect only with commit.
 */
#include "core/text_files.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/line_list.h"
#include "core/line_reader.h"
#include "core/markup_text.h"
#include "core/race_paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ULL;

// fstat of the file opened for reading; false when it cannot be opened or is no file.
bool statRegularFile(const std::string& path, struct stat& info) {
    // Opens the file instead of asking by name, so one that exists but may not be read counts as
    // absent, and size and time come from the very file that was opened.
    int fd = ::open(platform::resolveExistingPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return ok;
}

std::string readAll(FILE* file) {
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

// An empty file gives nullopt just like a missing one, so a caller that gets a value can rely on
// at least one byte.
std::optional<std::string> readWholeFile(const std::string& path) {
    FILE* file = platform::openFile(path, "rb");
    if (!file) return std::nullopt;
    std::string text = readAll(file);
    std::fclose(file);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> readRaceFile(const std::string& name) { return readWholeFile(raceFolder + name); }

std::string readFileToString(const std::string& path) {
    std::optional<std::string> text = readWholeFile(path);
    if (!text) return {};
    // Cuts the text at the first zero byte, as a C string would end: the five bytes "ab", zero,
    // "cd" become "ab".
    if (size_t nul = text->find('\0'); nul != std::string::npos) text->resize(nul);
    return std::move(*text);
}

// Stops at the first line that comes back empty, so whatever follows it is not loaded. Duplicates
// collapse in the set, and writeLineSet writes the lines back sorted, not in their former order.
std::set<std::string> readLineSet(const std::string& path) {
    std::set<std::string> lines;
    FILE* file = platform::openFile(path, "rb");
    if (!file) return lines;
    std::string line;
    while (readLine(line, SIZE_MAX, file) && !line.empty()) lines.insert(line);
    std::fclose(file);
    return lines;
}

bool writeLineSet(const std::set<std::string>& lines, const std::string& path) {
    platform::AtomicFileWriter writer(platform::resolveExistingPath(path));
    for (const std::string& line : lines) {
        writer.write(line);
        writer.write("\n");
    }
    return writer.commit();
}

uint64_t getFileSize(const std::string& path) {
    struct stat info;
    return statRegularFile(path, info) ? static_cast<uint64_t>(info.st_size) : 0;
}

uint64_t getFileTime(const std::string& path) {
    struct stat info;
    if (!statRegularFile(path, info)) return 0;
    // Counts 100-nanosecond steps since 1601. A file changed at the start of 1970 gives
    // 116444736000000000, and 1500 further nanoseconds add 15.
    return (static_cast<uint64_t>(info.st_mtim.tv_sec) + kFileTimeEpochOffset) * 10000000ULL +
           static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
}

bool exists(const char* path) {
    // The null test must come before strlen, and the empty test before path[length - 1], which
    // would otherwise read in front of the text.
    if (!path) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Input parameter is null.");
        return false;
    }
    size_t length = std::strlen(path);
    if (length == 0) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Input parameter is empty string.");
        return false;
    }
    if (path[length - 1] == '/' || path[length - 1] == '\\') {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, std::string("Input parameter has trailing backslash: ") + path);
        return false;
    }
    if (std::strpbrk(path, "*?")) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, std::string("Invalid search data contains * or ? : ") + path);
        return false;
    }
    return platform::fileExists(path);
}

bool exists(const std::string& path) { return exists(path.c_str()); }

// Returns bare names without the folder, in whatever order the directory yields them, so a caller
// that needs an order must sort. Wildcards count only after the last slash; a missing folder gives
// an empty list.
std::vector<std::string> listFiles(const std::string& wildcardPath) {
    std::vector<std::string> items;
    size_t slash = wildcardPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : wildcardPath.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? wildcardPath : wildcardPath.substr(slash + 1);
    std::error_code ec;
    fs::directory_iterator it(platform::resolveExistingPath(folder), ec);
    if (ec) return items;
    for (const fs::directory_entry& entry : it) {
        std::string name = entry.path().filename().string();
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        if (!entry.is_regular_file(ec)) continue;
        items.push_back(std::move(name));
    }
    return items;
}

// The page replaces the text file at the same path, so a second call would wrap the page's own
// markup again. All lines are read before writing starts. The first 35 lines add nothing to the
// scroll length and each further one adds 16 pixels: 135 lines wrap at 1700, 10 lines at 100.
void textToScrollingHtml(const std::string& path, bool linesAreMarkup) {
    int count = 0;
    LineListPtr lines = readFileLines(path, {}, count);
    if (!lines) return;

    // The page scrolls 3 pixels every 100 ms and starts again after the last line.
    int wrap = std::max(0, count - 35) * 16 + 100;
    char header[512];
    // The doubled percent sign leaves a single one in the script, where it is the remainder
    // operator that takes vPos back to the top.
    std::snprintf(header, sizeof header,
                  "<html>\n<SCRIPT language=\"JavaScript1.1\">\nscrollID=0;\nvPos=0;\nfunction onWard() {\n"
                  "  vPos+=3;\n  window.scroll(0,vPos);\n  vPos%%=%d;\n  scrollID=setTimeout(\"onWard()\",100);\n"
                  "}\n</script>\n<body onLoad=\"if(window.scroll)onWard()\">\n<pre>\n",
                  wrap);

    platform::AtomicFileWriter writer(platform::resolveExistingPath(path));
    writer.write(std::string_view(header));
    for (const LineList* node = lines.get(); node; node = node->next.get()) {
        writer.write(linesAreMarkup ? node->text : markupText(node->text));
        writer.write("\n");
    }
    writer.write("</pre>\n</html>\n");
    writer.commit();
}

#include "ui/race_folder_preparation.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/race_files.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

std::string fullFormPath(const std::string& path) {
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(path), ec);
    if (ec) full = path;
    return platform::resolveExistingPath(full.lexically_normal().string());
}

RacePath splitRacePath(const std::string& path) {
    std::string text = fullFormPath(path);
    size_t slash = text.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) text.resize(dot);
    return {text.substr(0, nameStart), text.substr(nameStart)};
}

bool checkWriteRead(const std::string& file, const std::string& folderText) {
    auto fail = [&](const std::string& logText, const char* box) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, logText);
        infoBox(box, folderText.c_str());
        return false;
    };
    // A full disk is no missing right: the race opens and serves what it can (its devices and
    // desks), and the timer is told without a box that holds them up.
    auto full = [&] {
        std::remove(file.c_str());
        NOTICE(LOG_ERROR, QV_HERE,
               "The disk of the folder %s is full. The race opens, but nothing can be saved there (results, reads, "
               "entries) until there is room on it: make room now.",
               folderText.c_str());
        return true;
    };
    const std::string cannotOpen = "Can't open permission_test.txt bin directory '" + folderText + "'";
    const char* readMessage = "Please grant read permissions to the directory\n %s .\n The application will crash.";

    FILE* out = std::fopen(file.c_str(), "w");
    if (!out) {
        if (platform::diskFull(errno)) return full();
        return fail(cannotOpen, "Please grant write permissions to the directory\n %s .\n The application will crash.");
    }
    bool written = std::fputs(kPermissionTestText, out) >= 0;
    int error = written ? 0 : errno;
    if (std::fclose(out) != 0) {
        if (written) error = errno;
        written = false;
    }
    if (!written && platform::diskFull(error)) return full();

    FILE* in = std::fopen(file.c_str(), "r");
    if (!in) {
        std::remove(file.c_str());
        return fail(cannotOpen, readMessage);
    }
    char line[128];
    bool read = std::fgets(line, sizeof line, in) != nullptr;
    std::fclose(in);
    std::remove(file.c_str());
    if (!read) return fail("Can't read permission_test bin directory '" + folderText + "'", readMessage);
    std::string got(line);
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
    if (!written || got != kPermissionTestText)
        return fail(
            std::string("Failed the write-read test. Data in'") + kPermissionTestText + "' data out '" + got + "'",
            "Failed the write-read test. Please check the permissions to the directory\n %s .\n The "
            "application will crash.");
    return true;
}

bool checkPermissionAccess() {
    std::error_code ec;
    std::string current = fs::current_path(ec).string();
    if (!checkWriteRead(kPermissionTestFile, current)) return false;
    logWrite(LOG_INFO, __func__, __LINE__, "Permission access is granted for the binary directory '" + current + "'");
    const std::string& folder = raceFolder;
    if (!checkWriteRead(raceFiles().pathForWriting(kPermissionTestFile), folder)) return false;
    logWrite(LOG_INFO, __func__, __LINE__, "Permission access is granted for the race directory '" + folder + "'");
    return true;
}

void stampIgnoredReadsLog() {
    const std::string path = raceFiles().pathForWriting(kIgnoredReadsFile);
    FILE* f = path.empty() ? nullptr : platform::openFile(path, "a");
    if (!f) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[128];
    if (std::strftime(stamp, sizeof stamp, "%c %Z", &local) == 0) stamp[0] = '\0';
    std::fprintf(f, "========== %s ==========\n", stamp);
    std::fclose(f);
}

void deleteMergeProblems(std::string folder) {
    addBackslash(folder);
    std::string path = platform::resolveExistingPath(folder + kMergeProblemsFile);
    ::unlink(path.c_str());
}

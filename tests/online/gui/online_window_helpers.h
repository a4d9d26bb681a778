#pragma once
// What the online window tests share: settings written and read by name, the stand-in's
// answers given as a list, a recording web opener, and the check that no secret reached a log.

#include "core/registry.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace qvtest {

inline void writeSetting(const char* name, const std::string& value) {
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString(name, value));
    closeRegKey();
}

inline std::string readSetting(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

inline Json::Value answerList(std::initializer_list<Json::Value> list) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& a : list) out.append(a);
    return out;
}

// A recording xdg-open first on PATH while it lives: the addresses handed to the desktop's
// opener, one a line.
class RecordingOpener {
public:
    explicit RecordingOpener(const std::filesystem::path& folder) : file_(folder / "opened.txt") {
        const std::filesystem::path bin = folder / "bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << file_.string() << "'\n";
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (bin.string() + ":" + savedPath_).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", savedPath_.c_str(), 1); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;
    void clear() const { std::filesystem::remove(file_); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(file_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    std::filesystem::path file_;
    std::string savedPath_;
};

// Fails for each of the secrets found in any of the files.
inline void expectNoSecretsIn(std::initializer_list<std::filesystem::path> files,
                              std::initializer_list<const char*> secrets) {
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (const char* secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << file;
    }
}

}  // namespace qvtest

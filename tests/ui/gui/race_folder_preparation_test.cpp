// The file work of opening a race: its folder and name, the write-and-read test, the
// ignored-reads banner and the lock file.

#include "ui/race_folder_preparation.h"
#include "core/race_paths.h"
#include "core/ui_host.h"
#include "core/race_state.h"
#include "platform/race_lock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

ui::HeadlessUi& headless() { return ui::HeadlessUi::instance(); }

struct PathCase {
    const char* name;
    std::string path;
    std::string folder;
    std::string race;
};

TEST(RacePath, SplitsTheFormPathIntoFolderAndName) {
    qvtest::TempDir dir;
    qvtest::ScopedCurrentDir cwd(dir.path());
    qvtest::writeFile(dir / "Club.FRM", "");
    const std::string here = fs::current_path().string() + "/";
    const PathCase cases[] = {
        {"absolute", "/races/2024/Spring10K.frm", "/races/2024/", "Spring10K"},
        {"no extension", "/races/2024/Spring10K", "/races/2024/", "Spring10K"},
        {"dot in a folder name", "/races/v1.2/spring", "/races/v1.2/", "spring"},
        {"relative", "run5k.frm", here, "run5k"},
        {"named as on disk", here + "club.frm", here, "Club"},
        {"folder only", "/races/2024/", "/races/2024/", ""},
    };
    for (const auto& c : cases) {
        RacePath split = splitRacePath(c.path);
        EXPECT_EQ(split.folder, c.folder) << c.name;
        EXPECT_EQ(split.name, c.race) << c.name;
    }
}

TEST(PermissionTest, WritesReadsAndRemovesItsFile) {
    qvtest::TempDir dir;
    qvtest::ScopedCurrentDir cwd(dir.path());
    raceFolder = dir.folder();
    EXPECT_TRUE(checkPermissionAccess());
    EXPECT_FALSE(fs::exists(dir / kPermissionTestFile));
    EXPECT_TRUE(headless().boxes().empty());
}

TEST(PermissionTest, ReportsAFolderItCannotWrite) {
    qvtest::TempDir dir;
    std::string missing = (dir / "gone").string();
    EXPECT_FALSE(checkWriteRead(missing + "/" + kPermissionTestFile, missing));
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Please grant write permissions to the directory\n " + missing + " .\n The application will crash.");
}

TEST(IgnoredReads, EachOpeningAppendsABanner) {
    qvtest::TempDir dir;
    raceFolder = dir.folder();
    qvtest::writeFile(dir / kIgnoredReadsFile, "12,0450,5K,late,raw\n");
    stampIgnoredReadsLog();
    stampIgnoredReadsLog();
    std::istringstream lines(qvtest::readFile(dir / kIgnoredReadsFile));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "12,0450,5K,late,raw");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind("========== ", 0), 0u) << line;
        EXPECT_GT(line.size(), 24u);
        EXPECT_EQ(line.substr(line.size() - 11), " ==========");
    }
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(MergeProblems, AreRemovedFromTheFolderGiven) {
    qvtest::TempDir old, next;
    qvtest::writeFile(old / kMergeProblemsFile, "x");
    qvtest::writeFile(next / kMergeProblemsFile, "y");
    deleteMergeProblems(old.path().string());
    EXPECT_FALSE(fs::exists(old / kMergeProblemsFile));
    EXPECT_TRUE(fs::exists(next / kMergeProblemsFile));
}

TEST(RaceLockFile, KeepsASecondHolderOffTheRace) {
    qvtest::TempDir dir;
    std::string lock = raceLockPath(dir.folder(), "Club");
    EXPECT_EQ(lock, dir.folder() + "Club.lock");
    platform::RaceLock first, second;
    ASSERT_TRUE(first.acquire(lock));
    EXPECT_FALSE(second.acquire(lock));
    first.release();
    EXPECT_TRUE(second.acquire(lock));
}

}  // namespace

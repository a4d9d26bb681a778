/*
 * Tests the store that keeps a race's registration and results platforms as two numbers in a file
 * of the race folder. The store is a single global instance that finds its file through the global
 * raceFolder, so the fixture points that at a temporary folder and rebuilds the instance when a
 * test needs an unread one. Tests write the file's bytes directly and compare them after a set,
 * which fixes the format as well as the values. A platform of 0 means that none is known, and this
 * decides when the file is read again.
 */
#include "core/race_paths.h"
#include "online/frontend/race_persistent_agent.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds the eight bytes of the file, registration first, each number with its lowest byte first:
// (3, 7) gives 03 00 00 00 07 00 00 00. The cast to unsigned makes -1 come out as four FF bytes.
std::string platformsFile(int32_t registration, int32_t results) {
    std::string bytes;
    for (int32_t v : {registration, results})
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i) & 0xFF);
    return bytes;
}

// A race folder and the store built over it, as the program has them while a race is open.
class RacePlatformStore : public ::testing::Test {
protected:
    void SetUp() override { useFolder(dir.folder()); }
    void TearDown() override {
        // The instance would outlive the fixture, and the first test expects to find none.
        RacePersistentAgent::DestroyInstance();
        ::raceFolder.clear();
    }
    // Changes the folder without touching the instance, as when another race is opened while the
    // store exists.
    void useFolder(const std::string& folder) { ::raceFolder = folder; }
    // The old instance has to go first, since CreateInstance refuses while one exists. The
    // reference is valid until the next DestroyInstance.
    RacePersistentAgent& fresh() {
        RacePersistentAgent::DestroyInstance();
        EXPECT_EQ(RacePersistentAgent::CreateInstance("race_data.pd"), 0);
        return *RacePersistentAgent::GetInstance();
    }
    fs::path file() const { return dir / "race_data.pd"; }

    qvtest::TempDir dir;
};

TEST_F(RacePlatformStore, CreateAndDestroyTheInstance) {
    EXPECT_EQ(RacePersistentAgent::GetInstance(), nullptr);
    EXPECT_EQ(RacePersistentAgent::CreateInstance(""), kRacePlatformStoreNoFileName);
    EXPECT_EQ(RacePersistentAgent::GetInstance(), nullptr);
    ASSERT_EQ(RacePersistentAgent::CreateInstance("race_data.pd"), 0);
    RacePersistentAgent* first = RacePersistentAgent::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RacePersistentAgent::CreateInstance("race_data.pd"), kRacePlatformStoreExists);
    EXPECT_EQ(RacePersistentAgent::GetInstance(), first);
    RacePersistentAgent::DestroyInstance();
    EXPECT_EQ(RacePersistentAgent::GetInstance(), nullptr);
    // Destroying when there is no instance does nothing, and a new one can still be created
    // afterwards.
    RacePersistentAgent::DestroyInstance();
    EXPECT_EQ(RacePersistentAgent::CreateInstance("race_data.pd"), 0);
}

struct FileCase {
    const char* what;
    std::optional<std::string> bytes;  // nullopt: no file
    int registration;
    int results;
};

TEST_F(RacePlatformStore, FileIsReadOnlyWhenWholeAndInRange) {
    const FileCase cases[] = {
        {"two platforms", platformsFile(3, 7), 3, 7},
        {"highest platform", platformsFile(22, 22), 22, 22},
        {"4 bytes", platformsFile(3, 7).substr(0, 4), 0, 0},
        {"9 bytes", platformsFile(3, 7) + "x", 0, 0},
        {"empty", std::string(), 0, 0},
        {"registration platform 23", platformsFile(23, 5), 0, 0},
        {"results platform -1", platformsFile(5, -1), 0, 0},
        {"no file", std::nullopt, 0, 0},
    };
    // Platforms 0 to 22 are accepted. One number out of range voids both, so (23, 5) reads as 0
    // and 0, and so does a file that is not exactly 8 bytes long.
    for (const auto& c : cases) {
        fs::remove(file());
        if (c.bytes) qvtest::writeFile(file(), *c.bytes);
        RacePersistentAgent& store = fresh();
        EXPECT_EQ(store.GetRegistrationPlatform(), c.registration) << c.what;
        EXPECT_EQ(store.GetResultsPlatform(), c.results) << c.what;
    }
}

TEST_F(RacePlatformStore, HeldValuesAreNotReReadButZeroValuesAre) {
    qvtest::writeFile(file(), platformsFile(3, 0));
    RacePersistentAgent& store = fresh();
    EXPECT_EQ(store.GetRegistrationPlatform(), 3);
    qvtest::writeFile(file(), platformsFile(5, 6));
    EXPECT_EQ(store.GetRegistrationPlatform(), 3);
    // The results platform was 0, so the file is read again, and both values with it.
    EXPECT_EQ(store.GetResultsPlatform(), 6);
    EXPECT_EQ(store.GetRegistrationPlatform(), 5);
}

TEST_F(RacePlatformStore, SettingTheHeldValueWritesNothing) {
    RacePersistentAgent& store = fresh();
    // With no file the held value is 0, so setting 0 is no change: it succeeds without creating a
    // file.
    EXPECT_TRUE(store.SetRegistrationPlatform(0));
    EXPECT_TRUE(store.SetResultsPlatform(0));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(RacePlatformStore, SetWritesBothValuesAndKeepsTheOtherOneOfTheFile) {
    RacePersistentAgent& store = fresh();
    // The file appears after the store was built (a race was opened).
    qvtest::writeFile(file(), platformsFile(4, 9));
    // The store reads the file before it writes, so the 4 that appeared later is kept beside the
    // new 12.
    EXPECT_TRUE(store.SetResultsPlatform(12));
    EXPECT_EQ(qvtest::readFile(file()), platformsFile(4, 12));
    // A set takes -2 although a file holding a negative platform reads as 0 and 0. The getter
    // still returns it, because a held value other than 0 is not read again.
    EXPECT_TRUE(store.SetRegistrationPlatform(-2));
    EXPECT_EQ(qvtest::readFile(file()), platformsFile(-2, 12));
    EXPECT_EQ(store.GetRegistrationPlatform(), -2);
}

TEST_F(RacePlatformStore, AFailedWriteKeepsTheValueInMemory) {
    // The folder does not exist and the store does not create it, so the write fails while the new
    // value stays in use.
    useFolder(dir.folder() + "missing/");
    RacePersistentAgent& store = fresh();
    EXPECT_FALSE(store.SetRegistrationPlatform(7));
    EXPECT_EQ(store.GetRegistrationPlatform(), 7);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(RacePlatformStore, AnotherRaceFolderStartsOver) {
    qvtest::writeFile(file(), platformsFile(3, 7));
    RacePersistentAgent& store = fresh();
    EXPECT_EQ(store.GetRegistrationPlatform(), 3);

    qvtest::TempDir other;
    useFolder(other.folder());
    // The held 3 belongs to the first folder; the store notices the change of raceFolder and drops
    // it, so it is not written into the new race's file either.
    EXPECT_EQ(store.GetRegistrationPlatform(), 0);
    EXPECT_TRUE(store.SetResultsPlatform(2));
    EXPECT_EQ(qvtest::readFile(other / "race_data.pd"), platformsFile(0, 2));
    EXPECT_EQ(qvtest::readFile(file()), platformsFile(3, 7));
}

TEST_F(RacePlatformStore, NoRaceFolderReadsNothing) {
    qvtest::writeFile(file(), platformsFile(3, 7));
    // The current directory holds a valid file, so a bare "race_data.pd" would be found there. An
    // empty race folder must not lead to it.
    qvtest::ScopedCurrentDir inRace(dir.path());
    useFolder("");
    RacePersistentAgent& store = fresh();
    EXPECT_EQ(store.GetRegistrationPlatform(), 0);
    EXPECT_EQ(store.GetResultsPlatform(), 0);
}

TEST_F(RacePlatformStore, AFileNamedInAnotherCaseIsReadAndRewritten) {
    qvtest::writeFile(dir / "RACE_DATA.PD", platformsFile(8, 1));
    RacePersistentAgent& store = fresh();
    EXPECT_EQ(store.GetRegistrationPlatform(), 8);
    EXPECT_TRUE(store.SetResultsPlatform(2));
    // The set writes to the name found on disk, so no second file appears beside it.
    EXPECT_EQ(qvtest::readFile(dir / "RACE_DATA.PD"), platformsFile(8, 2));
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace

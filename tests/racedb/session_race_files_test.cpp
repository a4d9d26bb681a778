// The race-files seam: names inside the race folder only, the local race folder, and the
// rules read through whichever race files are installed.

#include "support/session_fixture_helpers.h"

#include "core/race_paths.h"
#include "core/settings.h"
#include "racedb/race_files.h"
#include "racedb/update_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(RaceFiles, NamesStayInsideTheRaceFolder) {
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case& c : {Case{"RUN5K.INI", true}, Case{"lists/awards.lst", true}, Case{"..lst", true}, Case{"", false},
                          Case{"/etc/passwd", false}, Case{"../other/RUN5K.INI", false}, Case{"lists/../../x", false},
                          Case{"lists\\..\\..\\x", false}, Case{"C:x", false}, Case{"\\share\\x", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isRaceFileName(c.name), c.accepted);
    }
}

TEST(RaceFiles, TheLocalRaceFolder) {
    qvtest::SessionRace race;
    raceFolder = race.dir().folder();
    LocalRaceFiles files;
    // Files copied from Windows are found whatever the case of their names.
    EXPECT_EQ(files.openForReading("run5k.ini"), race.dir().folder() + "RUN5K.INI");
    EXPECT_EQ(files.openForReading("missing.txt"), "");
    EXPECT_EQ(files.openForReading("../RUN5K.INI"), "");
    EXPECT_EQ(files.pathForWriting("new.txt"), race.dir().folder() + "new.txt");
    EXPECT_EQ(files.pathForWriting("/tmp/new.txt"), "");
    EXPECT_TRUE(files.save("new.txt"));
    raceFolder.clear();
    EXPECT_EQ(files.openForReading("RUN5K.INI"), "");
}

// A client's race files: a file it lacks is fetched from the server (here: copied from
// another folder) before it is read.
class FetchingRaceFiles : public RaceFiles {
public:
    explicit FetchingRaceFiles(std::string server) : server_(std::move(server)) {}
    std::string openForReading(std::string_view name) override {
        fetched.emplace_back(name);
        std::string local = raceFolder + std::string(name);
        qvtest::writeFile(local, qvtest::readFile(server_ + std::string(name)));
        return local;
    }
    std::string pathForWriting(std::string_view name) override { return raceFolder + std::string(name); }
    bool save(std::string_view) override { return true; }
    std::vector<std::string> fetched;

private:
    std::string server_;
};

TEST(RaceFiles, TheRulesAreReadThroughTheInstalledRaceFiles) {
    qvtest::SessionRace race;
    qvtest::TempDir server;
    qvtest::writeFile(server / "RUN5K.INI", "[CONTROL]\r\nRACE NAME           From the server\r\n");
    race.remove("RUN5K.INI");
    FetchingRaceFiles files(server.folder());
    installRaceFiles(&files);
    ASSERT_TRUE(race.open());
    EXPECT_EQ(files.fetched, (std::vector<std::string>{"RUN5K.INI"}));
    EXPECT_EQ(Settings.raceName, "From the server");
    race.close();
    installRaceFiles(nullptr);
}

}  // namespace

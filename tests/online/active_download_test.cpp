// The Active registration library's download with the test tree's libqvam.so: the texts it is
// handed in each mode, the records it appends read back by the race, and each result code's
// box.

#include "online/clients/active_library.h"
#include "core/app_globals.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/downloads/active_registration_download.h"
#include "racedb/record_store.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The fake library's settings for one call, put back when the test ends.
class FakeActiveLibrary {
public:
    // Points homePath at the fake's folder first and unloads after it, so the next download loads
    // the library from there and not one kept from an earlier test.
    FakeActiveLibrary() {
        savedHome_ = homePath;
        homePath = QV_FAKE_QVAM_DIR;
        unloadActiveLibraryForTesting();
        ::setenv("QV_FAKE_QVAM_CALLS", (dir_ / "calls.txt").c_str(), 1);
    }
    // Unloads while homePath still names the fake, then restores the path. The temporary folder
    // goes only after this body, since members are destroyed last. Unsetting a variable that
    // answer() never set does no harm.
    ~FakeActiveLibrary() {
        unloadActiveLibraryForTesting();
        homePath = savedHome_;
        for (const char* name : {"QV_FAKE_QVAM_CALLS", "QV_FAKE_QVAM_RECORDS", "QV_FAKE_QVAM_RESULT"}) ::unsetenv(name);
    }
    void answer(int result, const std::string& records = "") {
        ::setenv("QV_FAKE_QVAM_RESULT", std::to_string(result).c_str(), 1);
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the library runs. Opening truncates the file, so a case without records does not
        // inherit those of the case before.
        std::ofstream(dir_ / "records.bin", std::ios::binary) << records;
        ::setenv("QV_FAKE_QVAM_RECORDS", (dir_ / "records.bin").c_str(), 1);
    }
    // The calls so far, one line of tab-separated texts each.
    std::string calls() const {
        // When the library was not called there is no file, and the text comes back empty.
        std::ifstream in(dir_ / "calls.txt");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    qvtest::TempDir dir_;
    std::string savedHome_;
};

// Counts every record of the open race, live or not; the live count is fetched only because
// count() hands out both.
int storedRecords() {
    int records = 0, live = 0;
    EXPECT_EQ(recordStore().count(records, live), RecordStatus::Ok);
    return records;
}

std::vector<ui::HeadlessUi::ShownBox> shownBoxes() { return ui::HeadlessUi::instance().boxes(); }

// Runs all cases in one open race, so the two records of the success case stay in the store while
// the failing codes are tried.
TEST(ActiveDownload, EachResultCodeIsToldAndOnlySuccessReloadsTheRecords) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    FakeActiveLibrary library;
    const std::string two = qvtest::sessionRecord("201", "NEW ONE", "F") + qvtest::sessionRecord("202", "NEW TWO", "M");
    struct Case {
        const char* what;
        int result;
        std::string records;
        ui::BoxKind kind;
        std::string text;
        // The growth expected in the record count, not the total.
        int gained;
    };
    const Case cases[] = {
        {"success", 0, two, ui::BoxKind::Info, "Active registration download completed.\nRegistrations downloaded: 2", 2},
        {"code of the table", 14, "", ui::BoxKind::Warning, "Active Registration error:\nNo Registrations to download.", 0},
        {"last code of the table", 4007, "", ui::BoxKind::Warning, "Active Registration error:\nFile open failed.", 0},
        {"code without a text", 7, "", ui::BoxKind::Warning, "Active registration error: 7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the boxes of the previous case; without it the check for exactly one box would
        // fail from the second case on.
        ui::HeadlessUi::instance().reset();
        library.answer(c.result, c.records);
        const int before = storedRecords();
        EXPECT_EQ(runActiveDownload(ActiveDownloadMode::Manual, "timer", "pw"), c.result == 0);
        // Fatal on purpose: the next lines index the first box.
        ASSERT_EQ(shownBoxes().size(), 1u);
        EXPECT_EQ(shownBoxes()[0].kind, c.kind);
        EXPECT_EQ(shownBoxes()[0].text, c.text);
        EXPECT_EQ(storedRecords() - before, c.gained);
    }
    // The new records are the race's: found by their bib.
    int found = -1;
    int bibField = 0, keyLength = 0;
    ASSERT_EQ(recordStore().firstSearchField(bibField, keyLength), RecordStatus::Ok);
    std::string key = "202";
    // The key is right-aligned to the field's width: with a key length of 5, "202" becomes two
    // spaces and "202". The max() keeps a length below 3 from turning into a huge size_t.
    key.insert(0, static_cast<size_t>(std::max(0, keyLength - 3)), ' ');
    EXPECT_EQ(recordStore().search(bibField, key, 0, false, found), RecordStatus::Ok);
    EXPECT_GT(found, 0);
}

TEST(ActiveDownload, EachModeHandsTheLibraryItsTexts) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    const ProgramSettings saved = Settings;
    FakeActiveLibrary library;
    // Code 14 makes each run fail without adding records, which is why all three calls below
    // expect false; only the texts handed over matter here.
    library.answer(14);
    const std::string path = race.folder() + race.name();
    Settings.raceName = "Spring Run";
    Settings.raceDate = "09/01/2025";
    Settings.dateFormat = 5;
    // Longer than the login the library gets: of 40 letters 31 arrive, as the first expected line
    // shows.
    const std::string longLogin(40, 'L');
    EXPECT_FALSE(runActiveDownload(ActiveDownloadMode::Automatic, longLogin, "pw"));
    // With both settings empty the modes differ: Automatic hands over an empty name and the date
    // 01/01/00, Manual hands over null for both.
    Settings.raceDate.clear();
    Settings.raceName.clear();
    EXPECT_FALSE(runActiveDownload(ActiveDownloadMode::Automatic, "ann", "pw"));
    EXPECT_FALSE(runActiveDownload(ActiveDownloadMode::Manual, "ann", "pw"));
    // Put back before the comparison; path was built earlier and does not depend on it.
    Settings = saved;
    EXPECT_EQ(library.calls(), std::string(31, 'L') + "\tpw\t" + path + "\tSpring Run\t09/01/25\n" +  //
                                   "ann\tpw\t" + path + "\t\t01/01/00\n" +                         //
                                   "ann\tpw\t" + path + "\t<null>\t<null>\n");
}

// The library takes a race path of 63 characters at most: a longer one is refused with a box
// before the library is called.
TEST(ActiveDownload, ARacePathLongerThanTheLibraryTakesIsRefused) {
    for (size_t length : {size_t{63}, size_t{64}}) {
        SCOPED_TRACE(length);
        raceName = "RACE";
        // Two slashes and the four letters of RACE take 6 characters, so length 63 needs 57
        // letters f: 1 + 57 + 1 + 4 = 63.
        raceFolder = "/" + std::string(length - 6, 'f') + "/";
        ASSERT_EQ(raceFilePath().size(), length);
        ui::HeadlessUi::instance().reset();
        // Only the arguments are built, so neither an open race nor the fake library is needed.
        const std::optional<ActiveDownloadArguments> args =
            activeDownloadArguments(ActiveDownloadMode::Manual, "ann", "pw");
        EXPECT_EQ(args.has_value(), length <= 63);
        if (args) {
            EXPECT_EQ(args->racePath, raceFilePath());
            EXPECT_TRUE(shownBoxes().empty());
        } else {
            ASSERT_EQ(shownBoxes().size(), 1u);
            EXPECT_NE(shownBoxes()[0].text.find("too long"), std::string::npos) << shownBoxes()[0].text;
        }
    }
}

TEST(ActiveDownload, AMissingLibraryIsToldByTheLoaderAndNothingRuns) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    qvtest::TempDir empty;
    const std::string saved = homePath;
    // A library still loaded from an earlier test would be used in spite of the empty folder.
    unloadActiveLibraryForTesting();
    homePath = empty.folder();
    ui::HeadlessUi::instance().reset();
    EXPECT_FALSE(runActiveDownload(ActiveDownloadMode::Manual, "ann", "pw"));
    // Restored before the fatal check, which would otherwise leave the test with homePath pointing
    // at a deleted folder.
    homePath = saved;
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_NE(shownBoxes()[0].text.find("libqvam.so"), std::string::npos) << shownBoxes()[0].text;
}

}  // namespace

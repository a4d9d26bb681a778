// The recent races of the File menu: one entry per race however its path was written, each
// named by its full path, shortened in the middle when long, the same way every time.

#include "support/gui/main_window_helpers.h"

#include "ui/server_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <wx/fileconf.h>

namespace {

namespace fs = std::filesystem;
// The list that QVServer's File menu shows.
using RecentList = std::remove_reference_t<decltype(std::declval<App&>().recentFiles())>;
using RecentRacesTest = qvtest::MainWindowTest;

struct Spelling {
    const char* name;
    std::string path;
};

std::string label(wxMenu& menu, int entry) { return menu.GetLabel(wxID_FILE1 + entry).utf8_string(); }

TEST_F(RecentRacesTest, OneEntryPerRaceNamedByItsFullPath) {
    const std::string full = raceDir().string() + "/sample.frm";
    const Spelling spellings[] = {
        {"full path", full},
        {"relative to the current folder", "race/sample.frm"},
        {"through ..", raceDir().string() + "/../race/sample.frm"},
        {"doubled slash", raceDir().string() + "//sample.frm"},
        {"other case, as a race copied from Windows", raceDir().string() + "/SAMPLE.FRM"},
    };
    const fs::path longFolder = dir_.path() / "a folder with a rather long name for the race of this year" / "final";
    fs::create_directories(longFolder);
    qvtest::writeFile(longFolder / "long.frm", "");
    const std::string longRace = (longFolder / "long.frm").string();
    ASSERT_GT(longRace.size(), 75u);

    RecentList recent;
    auto* menu = new wxMenu;
    menu->Append(wxID_OPEN, "&Open Race ...");
    recent.UseMenu(menu);
    for (const Spelling& s : spellings) {
        SCOPED_TRACE(s.name);
        recent.AddFileToHistory(wxString::FromUTF8(s.path));
        EXPECT_EQ(recent.GetCount(), 1u);
        EXPECT_EQ(label(*menu, 0), "&1 " + full);
    }

    // A long path keeps its start and its end.
    recent.AddFileToHistory(wxString::FromUTF8(longRace));
    ASSERT_EQ(recent.GetCount(), 2u);
    const std::string shortened = label(*menu, 0);
    EXPECT_EQ(shortened.size(), 3u + 75u) << shortened;
    EXPECT_EQ(shortened.substr(0, 3 + 10), "&1 " + longRace.substr(0, 10));
    EXPECT_NE(shortened.find("..."), std::string::npos) << shortened;
    EXPECT_EQ(shortened.substr(shortened.size() - 20), longRace.substr(longRace.size() - 20));
    EXPECT_EQ(label(*menu, 1), "&2 " + full);

    // Chosen again, each keeps its name in its new place.
    recent.AddFileToHistory(wxString::FromUTF8(full));
    ASSERT_EQ(recent.GetCount(), 2u);
    EXPECT_EQ(label(*menu, 0), "&1 " + full);
    EXPECT_EQ(label(*menu, 1), "&2" + shortened.substr(2));
    recent.RemoveMenu(menu);
    delete menu;
}

TEST_F(RecentRacesTest, AListSavedWithOtherSpellingsLoadsOneEntryPerRace) {
    const std::string full = raceDir().string() + "/sample.frm";
    const fs::path file = dir_.path() / "QVServer.ini";
    {
        wxFileConfig config(wxEmptyString, wxEmptyString, file.string(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        config.Write("file1", "race/sample.frm");
        config.Write("file2", wxString::FromUTF8(full));
        config.Write("file3", wxString::FromUTF8(raceDir().string() + "/Sample.frm"));
        config.Write("file4", "/nowhere/other.frm");
    }
    RecentList recent;
    auto* menu = new wxMenu;
    menu->Append(wxID_OPEN, "&Open Race ...");
    recent.UseMenu(menu);
    wxFileConfig config(wxEmptyString, wxEmptyString, file.string(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    recent.Load(config);
    ASSERT_EQ(recent.GetCount(), 2u);
    EXPECT_EQ(label(*menu, 0), "&1 " + full);
    EXPECT_EQ(label(*menu, 1), "&2 /nowhere/other.frm");
    recent.RemoveMenu(menu);
    delete menu;
}

}  // namespace

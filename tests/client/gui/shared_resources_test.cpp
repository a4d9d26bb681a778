// The race open takes from the server the resources the workstation lacks, into its own
// folder: the status screen's picture (shown from there), the help file (an empty copy kept)
// and the siren, which the workstation's sound output plays from there.

#include "client/core/shared_resources.h"
#include "client/gui/served_workstation_helpers.h"
#include "core/app_globals.h"
#include "platform/sound.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>
#include <wx/image.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SharedResources : public qvtest::ServedWorkstationTest {
protected:
    // Closes the connection and opens the race again.
    void reopen() {
        wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
        frame->ProcessWindowEvent(close);
        ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s));
        wxCommandEvent connect(wxEVT_MENU, Workstation::CM_CONNECT);
        frame->ProcessWindowEvent(connect);
        ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s));
    }
};

TEST_F(SharedResources, TheRaceOpenFetchesWhatTheWorkstationLacks) {
    wxImage picture(8, 8);
    picture.SetRGB(wxRect(0, 0, 8, 8), 200, 0, 0);
    ASSERT_TRUE(picture.SaveFile(wxString((server / "qvclient.bmp").string()), wxBITMAP_TYPE_BMP));
    qvtest::writeFile(server / "siren.wav", "RIFF-siren");
    qvtest::writeFile(server / "QVServer.chm", "help, first");
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);

    const fs::path own = clientFolder();
    EXPECT_EQ(qvtest::readFile(own / "siren.wav"), "RIFF-siren");
    EXPECT_EQ(qvtest::readFile(own / "QVServer.chm"), "help, first");
    ASSERT_TRUE(fs::exists(own / "qvclient.bmp"));
    if (!fs::exists(homePath + "QVClient.png") && !fs::exists(homePath + "QVClient.bmp")) {
        EXPECT_TRUE(frame->workspace()->hasPicture()) << "the fetched picture is shown";
    }
    // The sound output plays the fetched siren when the program's folder has none.
    EXPECT_EQ(workstationSoundFile(homePath + "no-such-folder/siren.wav"), own / "siren.wav");
    EXPECT_NE(platform::soundOutput(), nullptr) << "the workstation installs a sound output";

    // What the workstation has stays: the picture and the siren are not fetched again, and an
    // empty help file is never replaced (a help file of another size than the one in the
    // server's program folder would be).
    qvtest::writeFile(server / "siren.wav", "RIFF-other");
    qvtest::writeFile(own / "QVServer.chm", "");
    reopen();
    EXPECT_EQ(qvtest::readFile(own / "siren.wav"), "RIFF-siren");
    EXPECT_EQ(qvtest::readFile(own / "QVServer.chm"), "");
}

}  // namespace

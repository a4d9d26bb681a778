// Listings with FTP statements in QVServer's wired engine: they hand their steps to the FTP
// session, which uploads to a local FTP server; FTP CLOSE and closing the race end it.

#include "apps/qvserver/server_wiring.h"
#include "core/ui_host.h"
#include "listing/listing_host.h"
#include "listing/run_listing_file.h"
#include "messaging/ftp_client.h"
#include "support/peer_helpers.h"
#include "support/session_fixture_helpers.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string line(const std::string& keyword, const std::string& value = {}) {
    std::string text = keyword;
    text.resize(20, ' ');
    return text + value + "\r\n";
}

// The fixture race open in the wired engine, a local FTP server with the folder "site", and
// a current folder of its own (upload copies and listing output go there).
struct FtpRace {
    qvtest::TempDir server;
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race;
    std::unique_ptr<qvtest::PeerServer> peer;

    FtpRace() {
        wireServerEngine();
        ui::HeadlessUi::instance().reset();
        fs::create_directory(server / "site");
        peer = std::make_unique<qvtest::PeerServer>(
            "ftp_peer.py",
            std::vector<std::string>{"--root", server.path().string(), "--user", "timer", "--password", "s3cret"},
            work.path());
        if (peer->started()) FtpClient::setControlPortForTesting(peer->port());
    }

    // Writes a listing that uploads the race's rules file, with FTP LOOP when loop is not 0,
    // and runs it.
    bool runUpload(const std::string& name, int loop) {
        std::string text = line("FTP", "127.0.0.1") + line("FTP USER", "timer") + line("FTP PASSWORD", "s3cret") +
                           line("FTP CD", "site") + line("FTP PUT", "~RUN5K.INI");
        if (loop != 0) text += line("FTP LOOP", std::to_string(loop));
        race.write(name, text);
        return runListingForOpenRace(name);
    }

    bool copiesRemoved() const {
        fs::path copies = work / "qv_ftp_dir";
        return !fs::exists(copies) || fs::is_empty(copies);
    }
};

TEST(FtpListings, AListingWithFtpStepsUploadsItsFileOnce) {
    FtpRace f;
    ASSERT_TRUE(f.peer->started());
    ASSERT_TRUE(f.race.open());
    ASSERT_TRUE(f.runUpload("UPLOAD.LST", 0));
    ASSERT_TRUE(f.peer->waitForEvents("quit", 1, 20'000)) << "the session ends after one pass";
    EXPECT_EQ(f.peer->events("received").size(), 1u);
    EXPECT_EQ(qvtest::readFile(f.server / "site" / "RUN5K.INI"), f.race.file("RUN5K.INI"));
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    f.race.close();
    EXPECT_TRUE(f.copiesRemoved());
}

std::vector<std::string>& progressTexts() {
    static std::vector<std::string> texts;
    return texts;
}

// The session has ended: its last step clears the status text ("Done FTP." before).
bool sessionEndsSoon() {
    for (int waited = 0; waited < 10'000; waited += 20) {
        if (ui::HeadlessUi::instance().paneText(ui::StatusPane::Status).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(FtpListings, ARepeatingSessionRunsAloneUntilFtpClose) {
    FtpRace f;
    ASSERT_TRUE(f.peer->started());
    ASSERT_TRUE(f.race.open());
    progressTexts().clear();
    struct Windows : ListingWindows {
        void showProgress(const std::string& text) override { progressTexts().push_back(text); }
    } windows;
    qvtest::ScopedInstall<ListingWindows> installed(listingWindowsSlot(), windows);
    ASSERT_TRUE(f.runUpload("LOOP.LST", 1));
    ASSERT_TRUE(f.peer->waitForEvents("received", 2, 20'000)) << "the upload repeats";
    // A second FTP listing while the session runs starts nothing and says so.
    ASSERT_TRUE(f.runUpload("SECOND.LST", 0));
    EXPECT_NE(std::find(progressTexts().begin(), progressTexts().end(), "Can only process one FTP session at a time"),
              progressTexts().end());
    f.race.write("CLOSE.LST", line("FTP CLOSE"));
    ASSERT_TRUE(runListingForOpenRace("CLOSE.LST"));
    ASSERT_TRUE(f.peer->waitForEvents("quit", 1, 10'000)) << "FTP CLOSE ends the session after its pass";
    ASSERT_TRUE(sessionEndsSoon());
    EXPECT_EQ(f.peer->events("login").size(), 1u);
    // With the first session ended, the next FTP listing starts a new one.
    ASSERT_TRUE(f.runUpload("AGAIN.LST", 0));
    EXPECT_TRUE(f.peer->waitForEvents("quit", 2, 20'000));
    EXPECT_EQ(f.peer->events("login").size(), 2u);
}

TEST(FtpListings, ClosingTheRaceStopsAndWaitsForTheSession) {
    FtpRace f;
    ASSERT_TRUE(f.peer->started());
    ASSERT_TRUE(f.race.open());
    ASSERT_TRUE(f.runUpload("LOOP.LST", 60));
    ASSERT_TRUE(f.peer->waitForEvents("received", 1, 20'000));
    auto closing = Clock::now();
    f.race.close();
    EXPECT_LT(Clock::now() - closing, std::chrono::seconds(5)) << "the 60-second wait is cut short";
    // The session's thread has ended: it removed its upload copies.
    EXPECT_TRUE(f.copiesRemoved());
    size_t received = f.peer->events("received").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(f.peer->events("received").size(), received) << "nothing is uploaded after the race closed";
}

}  // namespace

#include "core/ui_host.h"
#include "messaging/ftp_client.h"
#include "messaging/ftp_thread.h"
#include "peer_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

namespace fs = std::filesystem;
using qvtest::PeerServer;
using Clock = std::chrono::steady_clock;

// A server folder with "site" in it, and a local folder (the current folder) with output files.
struct FtpFixture {
    qvtest::TempDir server;
    qvtest::TempDir local;
    qvtest::ScopedCurrentDir cwd{local.path()};
    std::string page = "<html>\r\n<p>1 Ann 17:05</p>\n\x1a after ctrl-z\r\n</html>\r\n";
    std::string a = qvtest::randomBytes(70'000, 3);
    std::string b = "Place,Name\r\n1,Ann\r\n";

    FtpFixture() {
        fs::create_directory(server / "site");
        qvtest::writeFile(local / "results.htm", page);
        qvtest::writeFile(local / "data" / "a.csv", a);
        qvtest::writeFile(local / "data" / "b.csv", b);
        qvtest::writeFile(local / "data" / "notes.txt", "not uploaded");
        ui::HeadlessUi::instance().reset();
    }

    std::unique_ptr<PeerServer> startPeer(const std::string& perm = "elradfmw") {
        auto peer = std::make_unique<PeerServer>(
            "ftp_peer.py",
            std::vector<std::string>{"--root", server.path().string(), "--user", "timer", "--password", "s3cret",
                                     "--perm", perm},
            local.path());
        if (peer->started()) FtpClient::setControlPortForTesting(peer->port());
        return peer;
    }

    // Host, user, password, folder "site", then one upload step for each path.
    static std::vector<FtpCommand> steps(const std::vector<std::string>& puts, const std::string& password = "s3cret",
                                         const std::string& folder = "site") {
        std::vector<FtpCommand> list = {
            {FtpCommand::kHost, "127.0.0.1"}, {FtpCommand::kUser, "timer"}, {FtpCommand::kPassword, password}, {FtpCommand::kChangeFolder, folder}};
        for (const auto& path : puts) list.push_back({FtpCommand::kPut, path});
        return list;
    }

    // No upload copy is left behind.
    bool copiesRemoved() const {
        fs::path copies = local / "qv_ftp_dir";
        return !fs::exists(copies) || fs::is_empty(copies);
    }
};

std::string statusText() { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status); }

int runSession(std::vector<FtpCommand> steps, int loopSeconds = 0) {
    FtpThread session(std::move(steps), loopSeconds);
    session.Start();
    session.join();
    EXPECT_FALSE(session.isRunning());
    return session.result();
}

TEST(FtpThread, OnePassUploadsEveryListedFileByteForByte) {
    FtpFixture f;
    auto peer = f.startPeer();
    ASSERT_TRUE(peer->started());
    // The last pattern matches nothing: not a failure.
    // A listing written on Windows may name a file in another case than the disk holds it.
    EXPECT_EQ(runSession(FtpFixture::steps({"Results.HTM", (f.local / "data").string() + "/*.CSV", "nothing-*.xyz"})),
              0);

    EXPECT_EQ(qvtest::readFile(f.server / "site" / "Results.HTM"), f.page);
    EXPECT_EQ(qvtest::readFile(f.server / "site" / "a.csv"), f.a);
    EXPECT_EQ(qvtest::readFile(f.server / "site" / "b.csv"), f.b);
    EXPECT_FALSE(fs::exists(f.server / "site" / "notes.txt"));
    EXPECT_EQ(peer->events("received").size(), 3u);
    EXPECT_TRUE(peer->waitForEvents("quit", 1, 5000));
    EXPECT_EQ(statusText(), "");
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_TRUE(f.copiesRemoved());
}

TEST(FtpThread, LoopRepeatsTheUploadsUntilClosed) {
    FtpFixture f;
    auto peer = f.startPeer();
    ASSERT_TRUE(peer->started());
    FtpThread session(FtpFixture::steps({"results.htm", "data/a.csv"}), 1);
    session.Start();
    ASSERT_TRUE(peer->waitForEvents("received", 4, 20'000));
    session.setLoopInterval(0);  // FTP CLOSE
    auto closed = Clock::now();
    session.join();
    EXPECT_LT(Clock::now() - closed, std::chrono::seconds(5));
    EXPECT_EQ(session.result(), 0);

    auto received = peer->events("received");
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(received[i]["path"], i % 2 == 0 ? "site/results.htm" : "site/a.csv") << i;
    EXPECT_EQ(peer->events("login").size(), 1u) << "one login for the whole session";
    EXPECT_EQ(qvtest::readFile(f.server / "site" / "results.htm"), f.page);
    EXPECT_EQ(qvtest::readFile(f.server / "site" / "a.csv"), f.a);
    EXPECT_FALSE(ftpTransferBusy.load());
    EXPECT_TRUE(f.copiesRemoved());
}

TEST(FtpThread, ALongWaitEndsAtOnceWhenClosedOrTerminated) {
    FtpFixture f;
    auto peer = f.startPeer();
    ASSERT_TRUE(peer->started());
    auto steps = FtpFixture::steps({"results.htm"});
    {
        FtpThread session(steps, 60);
        session.Start();
        ASSERT_TRUE(peer->waitForEvents("received", 1, 10'000));
        auto closed = Clock::now();
        session.setLoopInterval(0);
        session.join();
        EXPECT_LT(Clock::now() - closed, std::chrono::seconds(2));
        EXPECT_EQ(session.result(), 0);
    }
    auto terminated = Clock::now();
    {
        FtpThread session(steps, 60);
        session.Start();
        ASSERT_TRUE(peer->waitForEvents("received", 2, 10'000));
    }  // closing the race: the session is terminated and forgotten
    EXPECT_LT(Clock::now() - terminated, std::chrono::seconds(3));
    EXPECT_TRUE(f.copiesRemoved());
}

TEST(FtpThread, FailedStepsEndTheSessionAndSaySo) {
    struct Case {
        const char* name;
        std::vector<FtpCommand> steps;
        const char* perm;
        bool closedPort;
        std::string failure;
    };
    const Case cases[] = {
        {"refused login", FtpFixture::steps({"results.htm"}, "wrong"), "elradfmw", false,
         "FTP Problem logging in with user: timer"},
        {"unreachable server", FtpFixture::steps({"results.htm"}), "elradfmw", true,
         "FTP Problem connecting to host: 127.0.0.1"},
        {"missing remote folder", FtpFixture::steps({"results.htm"}, "s3cret", "nowhere"), "elradfmw", false,
         "FTP Problem changing directory: nowhere"},
        {"upload refused by the server", FtpFixture::steps({"results.htm"}), "elr", false,
         "FTP Problem uploading file: results.htm"},
        {"missing local file", FtpFixture::steps({"missing.htm"}), "elradfmw", false,
         "FTP Problem uploading file: missing.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpFixture f;
        auto peer = f.startPeer(c.perm);
        ASSERT_TRUE(peer->started());
        if (c.closedPort) FtpClient::setControlPortForTesting(qvtest::closedLoopbackPort());
        auto steps = c.steps;
        steps.push_back({FtpCommand::kPut, "data/a.csv"});  // never reached
        EXPECT_EQ(runSession(steps), 1);
        EXPECT_EQ(statusText(), c.failure);
        auto boxes = ui::HeadlessUi::instance().boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, ui::BoxKind::Warning);
        EXPECT_EQ(boxes[0].text, c.failure);
        EXPECT_TRUE(peer->events("received").empty());
        size_t files = 0;
        for (auto& e : fs::recursive_directory_iterator(f.server.path())) files += e.is_regular_file();
        EXPECT_EQ(files, 0u) << "nothing half-written on the server";
        EXPECT_TRUE(f.copiesRemoved());
    }
}

}  // namespace

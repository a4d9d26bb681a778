/*
 * Runs FTP upload sessions on their own thread against servers on loopback and checks the result
 * code, the status pane, the warning box and what reached the server. FtpFixture lays out the
 * local files and builds the step list; its Python peer serves a real folder, while
 * ScriptedFtpServer plays chosen replies and records the client's commands. The client's control
 * port is static, so the server must be up and its port set before a session starts. runSession
 * takes a session to its end; the tests of the loop hold the FtpThread themselves, to close or
 * destroy it during its wait. The headless UI is shared too, so a new fixture resets it.
 */
#include "core/ui_host.h"
#include "messaging/ftp_client.h"
#include "messaging/ftp_thread.h"
#include "support/peer_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qvtest::PeerServer;
using Clock = std::chrono::steady_clock;

// A server folder with "site" in it, and a local folder (the current folder) with output files.
struct FtpFixture {
    qvtest::TempDir server;
    qvtest::TempDir local;
    // Declared after local, whose path it needs, and so destroyed before that folder goes.
    // Relative names such as "data/a.csv" in the steps depend on it.
    qvtest::ScopedCurrentDir cwd{local.path()};
    // CRLF, a lone LF and a Ctrl-Z byte in one text: a transfer that translates line ends, or a
    // read that stops at Ctrl-Z, would change it. The space after \x1a matters, since the "a" of
    // "after" would otherwise count as another hex digit.
    std::string page = "<html>\r\n<p>1 Ann 17:05</p>\n\x1a after ctrl-z\r\n</html>\r\n";
    // 70,000 bytes is more than 64 KiB (65,536), so the content cannot pass through one buffer of
    // that size.
    std::string a = qvtest::randomBytes(70'000, 3);
    std::string b = "Place,Name\r\n1,Ann\r\n";

    FtpFixture() {
        fs::create_directory(server / "site");
        qvtest::writeFile(local / "results.htm", page);
        qvtest::writeFile(local / "data" / "a.csv", a);
        qvtest::writeFile(local / "data" / "b.csv", b);
        qvtest::writeFile(local / "data" / "notes.txt", "not uploaded");
        // The UI is one instance for the whole process; without the reset, boxes and status text
        // of an earlier case would be counted in this one.
        ui::HeadlessUi::instance().reset();
    }

    std::unique_ptr<PeerServer> startPeer(const std::string& perm = "elradfmw") {
        auto peer =
            std::make_unique<PeerServer>("ftp_peer.py",
                                         std::vector<std::string>{"--root", server.path().string(), "--user", "timer",
                                                                  "--password", "s3cret", "--perm", perm},
                                         local.path());
        // The last call decides which port sessions use. A case that wants another port therefore
        // sets it after startPeer, as the closed-port case does.
        if (peer->started()) FtpClient::setControlPortForTesting(peer->port());
        return peer;
    }

    // Host, user, password, folder "site", then one upload step for each path.
    static std::vector<FtpCommand> steps(const std::vector<std::string>& puts, const std::string& password = "s3cret",
                                         const std::string& folder = "site") {
        // The session works through the list in order, so the sign-in and the folder come before
        // the uploads. With no paths the list ends at the folder change, which is enough for a
        // case that fails there.
        std::vector<FtpCommand> list = {{FtpCommand::kHost, "127.0.0.1"},
                                        {FtpCommand::kUser, "timer"},
                                        {FtpCommand::kPassword, password},
                                        {FtpCommand::kChangeFolder, folder}};
        for (const auto& path : puts) list.push_back({FtpCommand::kPut, path});
        return list;
    }

    // No upload copy is left behind.
    bool copiesRemoved() const {
        fs::path copies = local / "qv_ftp_dir";
        // A folder that was never made passes as well; the exists test comes first because
        // is_empty throws on a missing path.
        return !fs::exists(copies) || fs::is_empty(copies);
    }
};

// An FTP server played by the test on loopback, for replies that a real server gives only
// when something goes wrong: it signs anybody in, takes CWD and TYPE, answers PASV with its
// data port and the address it is told to name, answers STOR with `stor` and, once the data
// has ended, with `afterData`. It keeps every command line and the bytes of each upload.
// Each wait ends after 10 s.
class ScriptedFtpServer {
public:
    // The defaults play an upload that succeeds, so a test names only the reply it wants
    // different. The address is written with commas because it goes into the 227 reply as it
    // stands.
    struct Replies {
        std::string stor = "150 Ok to send data.\r\n";
        std::string afterData = "226 Transfer complete.\r\n";
        std::string passiveAddress = "127,0,0,1";
    };

    // The socket listens before the thread starts, so port() is valid as soon as the constructor
    // returns, and a client that connects early waits in the backlog. The thread starts in the
    // body, when the members declared after thread_ exist too.
    explicit ScriptedFtpServer(Replies replies) : replies_(std::move(replies)) {
        listener_ = listen(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedFtpServer() { stop(); }

    uint16_t port() const { return port_; }
    // Once the client has gone: its command lines and the bytes it uploaded.
    std::vector<std::string> commands() {
        // Joining first means the serving thread has finished with the vector, so no lock is
        // needed. Called while a client is still connected, this blocks until the client quits or
        // falls silent for 10 s.
        stop();
        return commands_;
    }
    std::string uploaded() {
        stop();
        return uploaded_;
    }

private:
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
    // back. On failure the result is -1 and the caller's port stays unchanged.
    static int listen(uint16_t& port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        port = ntohs(a.sin_port);
        return fd;
    }
    // A listener of -1, a time-out and a failed poll all give -1, so a STOR without an earlier
    // PASV simply yields no data.
    static int acceptWithin(int listener, int ms) {
        pollfd p{listener, POLLIN, 0};
        return listener >= 0 && ::poll(&p, 1, ms) == 1 ? ::accept(listener, nullptr, nullptr) : -1;
    }
    // Appends what arrives within the time; false at the end of the stream or on time-out.
    static bool receive(int fd, std::string& into, int ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // 0 is the orderly end of the stream and a negative count an error; the callers treat both
        // as the end.
        if (n <= 0) return false;
        into.append(buf, static_cast<size_t>(n));
        return true;
    }
    // MSG_NOSIGNAL: writing to a client that has already gone must give an error here, not a
    // SIGPIPE that ends the test program.
    static void send(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

    // Runs up to three times, from commands(), uploaded() and the destructor; the joinable check
    // and the -1 make the later calls do nothing. The join comes before the close because serve()
    // still accepts on this socket.
    void stop() {
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
    }

    // The bytes of one data connection, to its end.
    std::string takeData(int dataListener, int waitMs) {
        std::string bytes;
        int data = acceptWithin(dataListener, waitMs);
        if (data < 0) return bytes;
        // The upload carries no length: its end is the client closing the data connection, or 10 s
        // without a byte.
        while (receive(data, bytes, 10'000)) {}
        ::close(data);
        return bytes;
    }

    // Serves one client on the control connection and then ends, which is what lets stop() join.
    // It leaves the loop after QUIT, when the client closes, or when a wait runs out, and closes
    // both sockets on each of these ways.
    void serve() {
        int control = acceptWithin(listener_, 10'000);
        if (control < 0) return;
        send(control, "220 Scripted FTP ready.\r\n");
        std::string pending;
        int dataListener = -1;
        for (;;) {
            // One receive may bring half a line or several lines. "USER ti" stays in pending until
            // "mer" and the CRLF arrive, and a second line received with the first is handled on
            // the next turn without another read.
            size_t end = pending.find("\r\n");
            if (end == std::string::npos) {
                if (!receive(control, pending, 10'000)) break;
                continue;
            }
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            commands_.push_back(line);
            // A line without a space gives npos, so the whole line is the verb. It is put in upper
            // case only for the comparison, because the client sends "quit" in small letters;
            // commands_ keeps the line as it came.
            std::string verb = line.substr(0, line.find(' '));
            for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (verb == "USER") send(control, "331 Password please.\r\n");
            else if (verb == "PASS") send(control, "230 Logged in.\r\n");
            else if (verb == "CWD") send(control, "250 Folder changed.\r\n");
            else if (verb == "TYPE") send(control, "200 Type set.\r\n");
            else if (verb == "PASV") {
                // Each PASV opens a fresh listener on a new port; the one of the upload before is
                // closed here so that it does not leak.
                if (dataListener >= 0) ::close(dataListener);
                uint16_t dataPort = 0;
                dataListener = listen(dataPort);
                // The port goes out as two numbers, high byte first: port 50,000 becomes 195,80,
                // since 195 * 256 + 80 = 50,000.
                send(control, "227 Entering Passive Mode (" + replies_.passiveAddress + "," +
                                  std::to_string(dataPort / 256) + "," + std::to_string(dataPort % 256) + ").\r\n");
            } else if (verb == "STOR") {
                // The reply goes out before the accept. A client may connect before or after
                // reading it, because a connection made early waits in the backlog.
                send(control, replies_.stor);
                // A refused upload sends nothing; a client that sends all the same is seen here.
                const bool taken = replies_.stor[0] == '1';
                // After a refusal this waits 1 s for data that should not come. Anything that does
                // come lands in uploaded_, where the test sees it.
                uploaded_ += takeData(dataListener, taken ? 10'000 : 1'000);
                if (taken) send(control, replies_.afterData);
            } else if (verb == "QUIT") {
                send(control, "221 Goodbye.\r\n");
                break;
            } else {
                send(control, "502 Not implemented.\r\n");
            }
        }
        if (dataListener >= 0) ::close(dataListener);
        ::close(control);
    }

    Replies replies_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::vector<std::string> commands_;
    std::string uploaded_;
};

std::string statusText() { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status); }

// One session to its end; a session that still runs after 60 s is ended and fails the test.
int runSession(std::vector<FtpCommand> steps, int loopSeconds = 0) {
    FtpThread session(std::move(steps), loopSeconds);
    session.Start();
    // Polling isRunning gives the test a time limit, which a bare join() would not have. The join
    // that follows then returns at once, and result() is read after the thread has ended.
    if (!qvtest::waitUntil([&] { return !session.isRunning(); }, std::chrono::seconds(60))) {
        ADD_FAILURE() << "the FTP session still ran after 60 s";
        return -1;  // the session is terminated as it goes
    }
    session.join();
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
    // The peer may record the goodbye a little after the session has ended, so the event is waited
    // for.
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
    // Two files in each pass, so four received files are two whole passes; a session that ignored
    // its interval of 1 s would stop at two.
    ASSERT_TRUE(peer->waitForEvents("received", 4, 20'000));
    session.setLoopInterval(0);  // FTP CLOSE
    auto closed = Clock::now();
    session.join();
    EXPECT_LT(Clock::now() - closed, std::chrono::seconds(5));
    EXPECT_EQ(session.result(), 0);

    auto received = peer->events("received");
    // Only the first four are compared, as a third pass may have begun before the close. Even
    // places hold the first step, odd places the second.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(received[i]["path"], i % 2 == 0 ? "site/results.htm" : "site/a.csv") << i;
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
        // The file is in, so the session is at or near its wait of 60 s. A join within 2 s shows
        // that setLoopInterval(0) wakes it.
        ASSERT_TRUE(peer->waitForEvents("received", 1, 10'000));
        auto closed = Clock::now();
        session.setLoopInterval(0);
        session.join();
        EXPECT_LT(Clock::now() - closed, std::chrono::seconds(2));
        EXPECT_EQ(session.result(), 0);
    }
    // Taken before the second session starts, so the 3 s cover its sign-in, its upload and its
    // destruction. The same peer counts on from the first session, which is why two received files
    // are awaited below.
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
    // Each row stops at a different step. "elr" leaves out the letters for writing, so the peer
    // refuses the upload itself, while the missing local file fails although the server would take
    // it.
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
        // Replaces the port that startPeer has just set. The peer keeps running, so its events can
        // still be read and must show no upload.
        if (c.closedPort) FtpClient::setControlPortForTesting(qvtest::closedLoopbackPort());
        auto steps = c.steps;
        // This file exists and could be uploaded, so an empty "received" list shows that the
        // session stopped at the failing step.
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

// Each step of an upload counts: the server takes the file (125 or 150), then confirms it
// (226 or 250); anything else fails the session, and a refused file is not sent.
TEST(FtpThread, AnUploadCountsOnlyWhenTheServerTakesItAndThenConfirmsIt) {
    struct Case {
        const char* name;
        const char* stor;
        const char* afterData;
        bool uploaded;
        bool dataSent;
    };
    const Case cases[] = {
        {"150 then 226", "150 Ok to send data.\r\n", "226 Transfer complete.\r\n", true, true},
        {"125 then 250", "125 Data connection open.\r\n", "250 Done.\r\n", true, true},
        {"refused with 550", "550 Permission denied.\r\n", "", false, false},
        {"150 then 426", "150 Ok to send data.\r\n", "426 Connection closed; transfer aborted.\r\n", false, true},
        {"150 then 451", "150 Ok to send data.\r\n", "451 Local error in processing.\r\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpFixture f;
        // Fills the first two replies and leaves the passive address at its default. With the 550
        // row afterData is never sent, because a refused STOR gets no second reply.
        ScriptedFtpServer server({c.stor, c.afterData});
        FtpClient::setControlPortForTesting(server.port());
        auto steps = FtpFixture::steps({"results.htm"});
        // Were the session to go on after the failure, this step would bring a second STOR, and
        // the count below would be 2.
        if (!c.uploaded) steps.push_back({FtpCommand::kPut, "data/a.csv"});  // never reached
        EXPECT_EQ(runSession(steps), c.uploaded ? 0 : 1);
        EXPECT_EQ(statusText(), c.uploaded ? "" : "FTP Problem uploading file: results.htm");
        // uploaded() joins the server first, so the bytes are complete. After 426 and 451 the
        // whole page has arrived and the session must still fail: sending the data is not enough.
        EXPECT_EQ(server.uploaded(), c.dataSent ? f.page : "");
        size_t stores = 0;
        for (const auto& command : server.commands()) stores += command.rfind("STOR ", 0) == 0;
        EXPECT_EQ(stores, 1u);
        EXPECT_TRUE(f.copiesRemoved());
    }
}

TEST(FtpThread, TheDataConnectionGoesToTheControlConnectionsHost) {
    FtpFixture f;
    // Another loopback address, where nothing listens.
    ScriptedFtpServer server({.passiveAddress = "127,0,0,2"});
    FtpClient::setControlPortForTesting(server.port());
    EXPECT_EQ(runSession(FtpFixture::steps({"results.htm"})), 0) << statusText();
    EXPECT_EQ(server.uploaded(), f.page);
}

TEST(FtpThread, LineBreaksInAFolderOrFileNameAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::vector<FtpCommand> steps;
        std::string failure;
    };
    const Case cases[] = {
        {"folder", FtpFixture::steps({}, "s3cret", "site\r\nDELE index.htm"),
         "FTP Problem changing directory: site\r\nDELE index.htm"},
        {"file", FtpFixture::steps({"a\r\nDELE index.htm"}), "FTP Problem uploading file: a\r\nDELE index.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpFixture f;
        // With the file really on disk under that name, a missing file cannot be the cause of the
        // failure.
        qvtest::writeFile(f.local / "a\r\nDELE index.htm", "a file named to slip in a command");
        ScriptedFtpServer server({});
        FtpClient::setControlPortForTesting(server.port());
        EXPECT_EQ(runSession(c.steps), 1);
        EXPECT_EQ(statusText(), c.failure);
        // Signed in, then nothing but the goodbye.
        std::vector<std::string> expected = {"USER timer", "PASS s3cret"};
        if (std::string(c.name) == "file") expected.push_back("CWD site");
        // In small letters, as the client sends it. No TYPE, PASV or STOR stands before it, so the
        // name was refused before the upload began.
        expected.push_back("quit");
        EXPECT_EQ(server.commands(), expected);
        EXPECT_EQ(server.uploaded(), "");
    }
}

}  // namespace

// QVServer and QVClient told to stop from outside (SIGTERM, as the end of the desktop session
// sends it) whatever holds the screen: the print dialog over a listing's preview, a listing's
// preview on a workstation, a box of the toolkit's own at the exit (the settings' disk full).
// Each program ends within seconds, after closing its race as an exit does: the reads it took
// are in the results, the journal is gone and the race's lock is free.

#include "qvserver_program_helpers.h"
#include "platform/shell_open.h"
#include "racedb/read_journal.h"
#include "server/server_tls.h"
#include "support/device_peer_helpers.h"
#include "support/gui/window_manager_helpers.h"
#include "support/loopback_socket.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "timing/journal_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace stopped_from_outside {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qvtest::Program;
using qvtest::xdotool;

constexpr int kStartSeconds = 90;
// From SIGTERM to the end of the program, the race closed (under the sanitizers).
constexpr int kStopSeconds = 20;
constexpr int kReads = 3;

// The id of the first window whose name matches the pattern; empty when none.
std::string windowNamed(const std::string& pattern) {
    const std::string ids = xdotool("search --name '" + pattern + "'");
    return ids.substr(0, ids.find('\n'));
}

// The person's keys, into the window that has the focus.
void press(const std::string& keys) { (void)xdotool("key --delay 80 " + keys); }

// The open interface's bib read of runner n at 10:00:00 plus n seconds.
std::string bibRead(int n) {
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%5d,10:00:%02d.00\r\n", n, n % 60);
    return line;
}

// Clicks the preview's Print tool (after the page buttons and the page number, 16-pixel tools
// of the desktop's theme) and waits for the print dialog; false when it did not come.
bool openPrintDialog(Program& program, const std::string& preview) {
    (void)xdotool("mousemove --window " + preview + " 212 14 click 1");
    return program.waitFor([] { return !windowNamed("^Print$").empty(); }, 30);
}

// How many reads the journal holds.
int journalled(const fs::path& journal) {
    int reads = 0;
    for (const JournalEntry& entry : readJournalEntries(journal.string()))
        if (std::optional<JournalBlock> block = entry.kind == kJournalBlock ? decodeJournalBlock(entry.payload) : std::nullopt)
            for (size_t at = 0; (at = block->data.find("QVBI,", at)) != std::string::npos; at += 5) ++reads;
    return reads;
}

// An independent `flock -n` on the file: true when it could take the lock.
bool lockFree(const fs::path& lock) { return platform::runAndWait({"flock", "-n", lock.string(), "true"}) == 0; }

// Every key goes through the display to the window that has the focus: the suite runs alone,
// under a window manager that gives each new window the focus as a desktop does.
class StoppedFromOutsideWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        ASSERT_TRUE(wm_.running());
        qvtest::makeProgramRace(race_, 20);
        qvtest::writeFile(race_ / "Finishers.lst",
                          "HEADER\r\n.ce Finishers\r\n.end\r\nEVENT               5K\r\nPLACE\r\n"
                          "FIELD               Name\r\n");
        // Results are saved only when the race closes; the print dialog comes with each print.
        qvtest::writeProgramSettings(config_, 0, {{devicePort_, "2"}});
        std::ofstream(config_ / "quoravel" / "settings.reg", std::ios::app)
            << "\"Printer dialog\"=hex:01\n\"TCP server port\"=dword:" << hex8(serverPort_) << "\n";
    }
    void TearDown() override {
        if (mounted_) (void)platform::runAndWait({"umount", "-l", mounted_->string()});
    }

    static std::string hex8(int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
        return text;
    }

    // QVServer on the race, its main window in front, the device's reads taken.
    void startServer(std::optional<Program>& server, const fs::path& config) {
        server.emplace(dir_ / "server", config, std::vector<std::string>{(race_ / "sample.frm").string()});
        ASSERT_TRUE(server->waitFor([&] { return server->debugLog().find("Done ent()") != std::string::npos; },
                                    kStartSeconds))
            << "no race opened within " << kStartSeconds << " s\n"
            << server->output() << server->debugLog();
        qvtest::DevicePeer device;
        ASSERT_TRUE(device.connectTo(devicePort_, 30s));
        std::string reads;
        for (int n = 1; n <= kReads; ++n) reads += bibRead(n);
        ASSERT_TRUE(device.send(reads));
        ASSERT_TRUE(server->waitFor([&] { return journalled(race_ / "sample.journal") == kReads; }, 30))
            << "the reads were not taken\n"
            << server->debugLog();
    }

    // The race's Listings window (the keys), then F5 on its one listing: the preview.
    std::string previewListing(Program& program, const std::string& caption, const std::string& listingsKeys) {
        if (!program.waitFor([&] { return !windowNamed(caption).empty(); }, 30)) {
            ADD_FAILURE() << "no main window \"" << caption << "\"\n" << program.debugLog();
            return {};
        }
        (void)xdotool("windowactivate --sync " + windowNamed(caption));
        press(listingsKeys);
        std::this_thread::sleep_for(1s);
        press("F5");
        std::string preview;
        if (!program.waitFor([&] { return !(preview = windowNamed("\\(Preview\\)$")).empty(); }, 60))
            ADD_FAILURE() << "no preview within 60 s\n" << program.debugLog();
        return preview;
    }

    // SIGTERM: the program ends in time and in order.
    void expectStoppedInTime(Program& program) {
        const auto told = std::chrono::steady_clock::now();
        EXPECT_EQ(program.terminate(kStopSeconds), 0) << program.output() << program.debugLog();
        EXPECT_LT(std::chrono::steady_clock::now() - told, std::chrono::seconds(kStopSeconds));
    }

    // The race was closed as an exit closes it.
    void expectRaceClosed() {
        EXPECT_TRUE(lockFree(race_ / "sample.lock")) << "the race's lock was kept";
        std::vector<int> fiveK = qvtest::resultEntries(race_ / "5K.FN2", 2);
        std::sort(fiveK.begin(), fiveK.end());
        EXPECT_EQ(fiveK, (std::vector<int>{1, 2, 3})) << "the reads were not saved";
        EXPECT_FALSE(fs::exists(race_ / "sample.journal")) << "a clean close leaves no journal";
    }

    qvtest::WindowManager wm_;
    qvtest::TempDir dir_;
    fs::path race_ = dir_ / "race";
    fs::path config_ = dir_ / "config";
    const int devicePort_ = qvtest::freeTcpPort();
    const int serverPort_ = qvtest::freeTcpPort();
    std::optional<fs::path> mounted_;
};

TEST_F(StoppedFromOutsideWithRealKeys, QVServerEndsWithThePrintDialogOfAPreviewUp) {
    std::optional<Program> server;
    ASSERT_NO_FATAL_FAILURE(startServer(server, config_));
    const std::string preview = previewListing(*server, "sample\\.frm$", "alt+l r");
    ASSERT_FALSE(preview.empty());
    ASSERT_TRUE(openPrintDialog(*server, preview)) << "no print dialog\n" << server->debugLog();
    expectStoppedInTime(*server);
    expectRaceClosed();
}

// The settings' folder full (a small file system filled up once the race is open), or the
// recent races' file there that cannot be replaced: the toolkit's complaint about its file goes
// to the logs, not into a box that waits for OK.
TEST_F(StoppedFromOutsideWithRealKeys, QVServerEndsWhenItsSettingsCannotBeWritten) {
    struct Case {
        const char* name;
        // Makes the settings' folder refuse the writes of the exit; false when it cannot here.
        std::function<bool(const fs::path& folder)> refuse;
        // Set up before the start (the file system under the folder); false when it cannot here.
        std::function<bool(const fs::path& folder)> prepare;
    };
    const Case cases[] = {
        {"the recent races' file cannot be replaced",
         [](const fs::path& folder) {
             fs::remove(folder / "quoravel" / "QVServer.ini");
             return fs::create_directory(folder / "quoravel" / "QVServer.ini");
         },
         [](const fs::path&) { return true; }},
        {"the disk is full",
         [](const fs::path& folder) {
             std::ofstream fill(folder / "fill", std::ios::binary);
             const std::string block(4096, 'x');
             for (int i = 0; i < 1024 && fill.write(block.data(), block.size()); ++i) fill.flush();
             return true;
         },
         [this](const fs::path& folder) {
             fs::create_directories(folder);
             if (platform::runAndWait({"mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", folder.string()}) != 0)
                 return false;
             mounted_ = folder;
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = dir_ / (std::string("config-") + std::to_string(&c - cases));
        if (!c.prepare(config)) {
            std::printf("[ SKIPPED  ] %s: no small file system can be mounted here\n", c.name);
            continue;
        }
        fs::copy(config_, config, fs::copy_options::recursive);
        std::optional<Program> server;
        ASSERT_NO_FATAL_FAILURE(startServer(server, config));
        ASSERT_TRUE(c.refuse(config));
        expectStoppedInTime(*server);
        expectRaceClosed();
        EXPECT_NE(server->debugLog().find("configuration file"), std::string::npos)
            << "the toolkit's complaint was not logged\n"
            << server->debugLog();
        if (mounted_) {
            (void)platform::runAndWait({"umount", "-l", mounted_->string()});
            mounted_.reset();
        }
        // The next case starts from a race that has no results yet.
        fs::remove(race_ / "5K.FN2");
        fs::remove(race_ / "5K.TM4");
    }
}

// The workstation previews a listing that the server ran for it: SIGTERM ends the
// workstation with the preview up, and the server serves on.
TEST_F(StoppedFromOutsideWithRealKeys, QVClientEndsWithAListingsPreviewUp) {
    std::shared_ptr<ServerTls> tls = ServerTls::load(config_ / "quoravel");
    ASSERT_TRUE(tls);
    std::optional<Program> server;
    ASSERT_NO_FATAL_FAILURE(startServer(server, config_));
    const fs::path clientConfig = dir_ / "client-config";
    fs::create_directories(clientConfig / "quoravel");
    qvtest::writeFile(clientConfig / "quoravel" / "settings.reg",
                      "[Software\\Calverd Software\\Quoravel]\n\"Debug\"=dword:00000001\n"
                      "\"Server certificate 127.0.0.1:" + std::to_string(serverPort_) + "\"=\"" +
                          tls->fingerprint() + "\"\n");
    Program client(dir_ / "client", clientConfig, {"/address=127.0.0.1", "/port=" + std::to_string(serverPort_)},
                   "qvclient", {"XDG_CACHE_HOME=" + (dir_ / "cache").string()});
    const fs::path clientDebug = dir_ / "cache" / "quoravel" / "client" / "Debug.txt";
    std::string connect;
    ASSERT_TRUE(client.waitFor([&] { return !(connect = windowNamed("^Connect to Server$")).empty(); }, kStartSeconds))
        << client.output();
    (void)xdotool("windowactivate --sync " + connect);
    press("Return");
    const std::string preview = previewListing(client, "^sample, \\(no name\\), Default$", "l");
    ASSERT_FALSE(preview.empty()) << qvtest::readFile(clientDebug);
    expectStoppedInTime(client);
    // The server's race is still open and served.
    const int fd = qvtest::connectLoopback(serverPort_);
    EXPECT_GE(fd, 0) << "the server stopped serving";
    if (fd >= 0) ::close(fd);
    expectStoppedInTime(*server);
    expectRaceClosed();
}

}  // namespace stopped_from_outside

// The listings' output back ends with real peers: a loopback listener for a TCP destination,
// a pseudo-terminal behind a COM port's device row, and stub programs in place of the editor
// and the browser that record the arguments they were started with.

#include "core/settings.h"
#include "core/ui_host.h"
#include "platform/tcp_socket.h"
#include "support/session_fixture_helpers.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/retired_threads.h"
#include "support/serial_peer_helpers.h"
#include "core/outside_programs.h"
#include "ui/listing/listing_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A program that writes its arguments, one a line, to `out` beside it.
fs::path argumentRecorder(const fs::path& folder, const std::string& name) {
    const fs::path program = folder / name;
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                  (folder / "out.tmp").string() + "\"\nmv \"" + (folder / "out.tmp").string() +
                                  "\" \"" + (folder / "out").string() + "\"\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// The recorded arguments, once the program has written them (at most 5 s).
std::vector<std::string> recordedArguments(const fs::path& folder) {
    const auto end = Clock::now() + 5s;
    while (!fs::exists(folder / "out") && Clock::now() < end) std::this_thread::sleep_for(20ms);
    std::vector<std::string> arguments;
    std::ifstream in(folder / "out");
    for (std::string line; std::getline(in, line);) arguments.push_back(line);
    return arguments;
}

TEST(ListingOutput, TcpDestinationGetsTheFileLineByLineWithItsPause) {
    qvtest::TempDir dir;
    const std::string file = (dir / "out.txt").string();
    qvtest::writeFile(dir / "out.txt", "first line\n<PAUSE 1>\nsecond line\n");
    platform::TcpSocket listener;
    ASSERT_TRUE(listener.open());
    uint16_t port = 0;
    for (uint16_t p = 42150; p < 42250 && !port; ++p)
        if (listener.bind(p) == platform::TcpSocket::Status::Ok) port = p;
    ASSERT_NE(port, 0);
    ASSERT_EQ(listener.listen(4), platform::TcpSocket::Status::Ok);
    auto destination = std::make_unique<platform::TcpSocket>();
    ASSERT_EQ(destination->connect("127.0.0.1", port, 2000), platform::TcpSocket::Status::Ok);
    platform::TcpSocket peer;
    ASSERT_EQ(listener.accept(peer, 2000), platform::TcpSocket::Status::Ok);

    const auto started = Clock::now();
    sendFileToTcp(file, std::move(destination));
    std::string received;
    Clock::duration firstAt{}, secondAt{};
    const auto end = Clock::now() + 10s;
    for (;;) {
        char buffer[256];
        size_t n = 0;
        auto status = peer.receiveSome(buffer, sizeof buffer, n, 200);
        if (status == platform::TcpSocket::Status::Closed) break;
        received.append(buffer, n);
        if (firstAt == Clock::duration{} && received.find("first line\r\n") != std::string::npos)
            firstAt = Clock::now() - started;
        if (secondAt == Clock::duration{} && received.find("second line\r\n") != std::string::npos)
            secondAt = Clock::now() - started;
        ASSERT_LT(Clock::now(), end) << "the sender did not close the connection; got: " << received;
    }
    EXPECT_EQ(received, "first line\r\nsecond line\r\n");
    EXPECT_GE(secondAt - firstAt, 900ms) << "the pause line waits a second";
    for (auto until = Clock::now() + 3s; retiredThreadCount() > 0 && Clock::now() < until;) {
        reapRetiredThreads();
        std::this_thread::sleep_for(20ms);
    }
}

TEST(ListingOutput, ComPortSendsThroughItsDeviceRowAndWarnsWithoutOne) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    qvtest::TempDir dir;
    qvtest::writeFile(dir / "out.txt", "LINE 1\n<PAUSE 1>\nLINE 2\n");
    qvtest::SerialPeer peer;
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_ULTRAK, "*", error)) << error;
    ui::HeadlessUi::instance().reset();
    sendFileToCom((dir / "out.txt").string(), 5);
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text,
              "You must initialize an external timer before sending to a COM port");
    sendFileToCom((dir / "out.txt").string(), 3);
    EXPECT_EQ(peer.receiveUntil("LINE 2\r\n"), "LINE 1\r\nLINE 2\r\n");
    stopDeviceRows();
    race.close();
}

TEST(ListingOutput, EditorAndBrowserGetTheirArgumentsUnchangedByAnyShell) {
    qvtest::TempDir dir;
    fs::create_directories(dir / "bin dir");
    const fs::path folder = dir / "bin dir";
    const std::string awkward = (dir / "a b;$(touch x)&c.txt").string();
    qvtest::writeFile(awkward, "text\n");

    const std::string savedEditor = Settings.externalEditor;
    Settings.externalEditor = "\"" + argumentRecorder(folder, "my editor").string() + "\" -n --wait";
    openInEditor(awkward);
    EXPECT_EQ(recordedArguments(folder), (std::vector<std::string>{"-n", "--wait", awkward}));
    Settings.externalEditor = savedEditor;
    EXPECT_FALSE(fs::exists(dir / "x")) << "the file name ran as a command";

    // The browser: the desktop's opener, found first on PATH, gets the percent-encoded address.
    fs::remove(folder / "out");
    argumentRecorder(folder, "xdg-open");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.string() + ":" + path).c_str(), 1);
    qvtest::ScopedCurrentDir cwd(dir.path());
    openInBrowser("a b;$(touch x)&c.txt");
    const std::vector<std::string> opened = recordedArguments(folder);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + fs::current_path().string() + "/a%20b%3B%24%28touch%20x%29%26c.txt");
    EXPECT_FALSE(fs::exists(dir / "x"));
}

}  // namespace

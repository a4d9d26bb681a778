// QVClient started against a running QVServer: the connect dialog and the logon dialog filled
// with real keys (xdotool), then the caption names the database, the log-on name and the role;
// the server killed, the keep-alive finds the link lost and the caption says so. The
// workstation works in its own folder under the cache folder, where its logs are written.
// The workstation knows the server's certificate already; the trust question is the link's
// test's.

#include "core/protocol/role_record.h"
#include "qvserver_program_helpers.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server/server_tls.h"
#include "support/loopback_socket.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using qvtest::Program;
using qvtest::runXdotool;
using qvtest::windowWithName;

constexpr int kClientTestStartSeconds = 75;

std::string hexDword(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

TEST(QVClientWithRealKeys, ConnectsAndLogsOnThroughItsDialogs) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    qvtest::TempDir dir;
    const fs::path race = dir / "race";
    fs::copy(fs::path(QV_SOURCE_DIR) / "samples" / "sample", race, fs::copy_options::recursive);
    protocol::RoleRecord desk = protocol::RoleRecord::withoutRights("Desk");
    desk.enter = {1, 1, 1, 0};
    qvtest::writeFile(race / "QVClients.xml", clientsFileText({{"desk1", hashPassword("Secret1", 1000), "Desk"}}));
    qvtest::writeFile(race / "QVRoles.xml", rolesFileText({desk}));

    const int port = qvtest::freeTcpPort();
    const fs::path serverConfig = dir / "server-config";
    fs::create_directories(serverConfig / "quoravel");
    qvtest::writeFile(serverConfig / "quoravel" / "settings.reg",
                      "[Software\\Calverd Software\\Quoravel]\n\"Debug\"=dword:00000001\n"
                      "\"TCP server port\"=dword:" + hexDword(port) + "\n");
    // The server's certificate, made before its first start; the workstation has trusted it.
    std::shared_ptr<ServerTls> tls = ServerTls::load(serverConfig / "quoravel");
    ASSERT_TRUE(tls);
    const fs::path clientConfig = dir / "client-config";
    fs::create_directories(clientConfig / "quoravel");
    qvtest::writeFile(clientConfig / "quoravel" / "settings.reg",
                      "[Software\\Calverd Software\\Quoravel]\n\"Debug\"=dword:00000001\n"
                      "\"Server certificate 127.0.0.1:" + std::to_string(port) + "\"=\"" + tls->fingerprint() +
                          "\"\n");

    Program server(dir / "server", serverConfig, {(race / "sample.frm").string()});
    ASSERT_TRUE(server.waitFor(
        [&] {
            int fd = qvtest::connectLoopback(port);
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        },
        kClientTestStartSeconds))
        << "QVServer did not listen within " << kClientTestStartSeconds << " s\n"
        << server.output();

    Program client(dir / "client", clientConfig, {"/address=127.0.0.1", "/PORT=" + std::to_string(port)}, "qvclient",
                   {"XDG_CACHE_HOME=" + (dir / "cache").string()});
    // The workstation works in its own folder under the cache folder, whatever folder it
    // was started in: its debug log and event log are there.
    const fs::path own = dir / "cache" / "quoravel" / "client";
    auto clientDebugLog = [&] { return qvtest::readFile(own / "Debug.txt"); };
    std::string connect;
    ASSERT_TRUE(client.waitFor([&] { return !(connect = windowWithName("^Connect to Server$")).empty(); }, kClientTestStartSeconds))
        << "no connect dialog within " << kClientTestStartSeconds << " s\n"
        << client.output();
    // The address and port of the command line are filled in: OK takes them.
    runXdotool("windowfocus --sync " + connect);
    runXdotool("key --clearmodifiers Return");

    std::string logon;
    ASSERT_TRUE(client.waitFor([&] { return !(logon = windowWithName("^Quoravel client login$")).empty(); }, 30))
        << "no logon dialog within 30 s\n"
        << client.output() << clientDebugLog();
    runXdotool("windowfocus --sync " + logon);
    runXdotool("type --delay 30 desk1");
    runXdotool("key --clearmodifiers Tab");
    runXdotool("type --delay 30 Secret1");
    runXdotool("key --clearmodifiers Return");

    EXPECT_TRUE(client.waitFor([&] { return !windowWithName("^sample, desk1, Desk$").empty(); }, 30))
        << "no caption \"sample, desk1, Desk\" within 30 s\n"
        << client.output() << clientDebugLog();
    // The address and port of the command line are kept, the password nowhere.
    const std::string settings = qvtest::readFile(clientConfig / "quoravel" / "settings.reg");
    EXPECT_NE(settings.find("\"TCP server address\"=\"127.0.0.1\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"Quoravel login\"=\"desk1\""), std::string::npos) << settings;
    EXPECT_EQ(settings.find("Secret1"), std::string::npos);
    EXPECT_EQ(clientDebugLog().find("Secret1"), std::string::npos);

    // The server goes away: within two keep-alive periods the link is found lost, and the
    // window thread closes it once.
    server.kill();
    EXPECT_TRUE(client.waitFor([&] { return !windowWithName("^Quoravel$").empty(); }, 30))
        << "the caption did not go back to \"Quoravel\" within 30 s\n"
        << clientDebugLog();
    EXPECT_NE(clientDebugLog().find("Connection to the server lost"), std::string::npos);
    EXPECT_EQ(client.terminate(), 0) << client.output();
    EXPECT_TRUE(fs::is_directory(own / "Logs"));
    EXPECT_FALSE(fs::exists(dir / "client" / "Debug.txt"));
    EXPECT_FALSE(fs::exists(dir / "client" / "Logs"));
}

}  // namespace

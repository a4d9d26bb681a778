/*
 * Exercises the socket wrapper over real loopback TCP, with a second endpoint in the same process
 * playing the other side. Calls that block, such as the accept, run on a std::async thread while
 * the test thread acts as the peer or interrupts them. The results have mixed senses: startServer,
 * createSocket and closeConnection give 0 on success, while connectServer gives true on failure. A
 * socket of -1 means that the object holds none.
 */
#include "timing/wcomm.h"

#include "core/app_globals.h"
#include "core/race_paths.h"
#include "support/device_peer_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(WComm, CreateSocketKeepsAnOpenSocket) {
    WComm w;
    int s = w.getSocket();
    ASSERT_GE(s, 0);
    EXPECT_EQ(w.createSocket(), 0);
    EXPECT_EQ(w.getSocket(), s);
}

// The failed start gives up the second object's socket, so createSocket must run before
// startServer is tried again. That retry succeeds only because the first object has released the
// port.
TEST(WComm, PortInUseFailsAndLeavesNoSocketUntilCreatedAgain) {
    int port = qvtest::freeTcpPort();
    WComm first;
    ASSERT_EQ(first.startServer(port), 0);
    WComm second;
    EXPECT_EQ(second.startServer(port), kErrAddressInUse);
    EXPECT_EQ(second.getSocket(), -1);
    EXPECT_EQ(second.createSocket(), 0);
    EXPECT_GE(second.getSocket(), 0);
    first.closeConnection();
    EXPECT_EQ(second.startServer(port), 0);
}

TEST(WComm, AcceptConnectSendReceiveAndPeerClose) {
    int port = qvtest::freeTcpPort();
    WComm server;
    ASSERT_EQ(server.startServer(port), 0);
    qvtest::DevicePeer peer;
    // A future from std::async waits in its destructor for the thread to end. An accept still
    // blocked when an ASSERT leaves the test would therefore hang it, which is why the interrupt
    // comes before the first ASSERT.
    auto accepted = std::async(std::launch::async, [&] {
        std::string name;
        int s = server.waitForClient(name);
        return std::make_pair(s, name);
    });
    const bool connected = peer.connectTo(port);
    if (accepted.wait_for(5s) != std::future_status::ready) server.interrupt();  // ends the wait below
    ASSERT_TRUE(connected);
    ASSERT_EQ(accepted.wait_for(5s), std::future_status::ready) << "no connection accepted within 5 s";
    auto [socket, name] = accepted.get();
    ASSERT_GE(socket, 0);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(server.peerAddress(), "127.0.0.1");

    WComm connection(socket);
    EXPECT_EQ(connection.sendData("hello\r\n"), 7);
    EXPECT_EQ(peer.receiveUntil("\r\n"), "hello\r\n");

    peer.send("abc");
    // One byte more than the 64 asked for leaves room for the terminator that the string
    // comparison below relies on.
    char buffer[65];
    EXPECT_EQ(connection.recvData(buffer, 64), 3);
    EXPECT_STREQ(buffer, "abc");

    // Exactly n bytes, or a failure when the peer closes first.
    peer.send("12345");
    EXPECT_EQ(connection.recvBinary(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "12345");
    peer.send("12");
    peer.close();
    EXPECT_EQ(connection.recvBinary(buffer, 5), -1);

    // The failed recvBinary has already consumed the two stray bytes, so this read meets only the
    // peer's close: 0 bytes, and the socket is given up.
    EXPECT_EQ(connection.recvData(buffer, 64), 0);
    EXPECT_EQ(connection.getSocket(), -1);
    EXPECT_FALSE(connection.isConnected());
}

TEST(WComm, ClientConnectsAndARefusedConnectFails) {
    int port = qvtest::freeTcpPort();
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.listenOn(port));
    WComm client;
    EXPECT_FALSE(client.connectServer("127.0.0.1", port));
    // The system completes the connection from the listen queue, so connecting before accepting on
    // the same thread does not deadlock.
    ASSERT_TRUE(device.acceptOne());
    std::string reply;
    // sendAndReceive waits for the reply, so the device has to answer from another thread.
    auto answer = std::async(std::launch::async, [&] {
        device.receiveUntil("ping\r\n");
        device.send("pong");
    });
    client.sendAndReceive(reply, "ping\r\n");
    answer.get();
    EXPECT_EQ(reply, "pong");
    client.closeConnection();

    WComm refused;
    EXPECT_TRUE(refused.connectServer("127.0.0.1", qvtest::freeTcpPort()));
    EXPECT_FALSE(refused.isConnected());
    EXPECT_EQ(refused.getSocket(), -1);  // closed by the refusal; a new attempt creates one
    EXPECT_TRUE(refused.connectServer("no-such-host.invalid", port));
}

TEST(WComm, InterruptEndsABlockedAcceptAndGetErrorWithoutErrorIsFalse) {
    WComm server;
    const int port = qvtest::freeTcpPort();
    ASSERT_EQ(server.startServer(port), 0);
    auto accepted = std::async(std::launch::async, [&] {
        std::string name;
        return server.waitForClient(name);
    });
    // Gives the other thread time to enter the accept, so that the interrupt meets a wait already
    // in progress.
    std::this_thread::sleep_for(100ms);
    server.interrupt();
    const bool ended = accepted.wait_for(5s) == std::future_status::ready;
    if (!ended) {
        // A client ends the wait that the interrupt did not.
        qvtest::DevicePeer client;
        client.connectTo(port);
        accepted.wait();
    }
    ASSERT_TRUE(ended) << "the interrupt did not end the accept within 5 s";
    EXPECT_EQ(accepted.get(), -1);
    // The error is kept per thread: a thread that met none (unlike this one, maybe, in earlier tests).
    EXPECT_FALSE(std::async(std::launch::async, [&] { return server.GetError("test"); }).get());
    EXPECT_EQ(server.closeConnection(), 0);
    EXPECT_EQ(server.closeConnection(), 0);
}

TEST(WComm, SendFileWithSizeSendsSizeThenBytesOrFourZeros) {
    qvtest::TempDir race;
    raceFolder = race.folder();
    qvtest::writeFile(race / "known.txt", "file body");
    int port = qvtest::freeTcpPort();
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.listenOn(port));
    WComm client;
    ASSERT_FALSE(client.connectServer("127.0.0.1", port));
    ASSERT_TRUE(device.acceptOne());
    client.sendFileWithSize("known.txt");
    client.sendFileWithSize("missing.txt");
    client.closeConnection();
    std::string got = device.receiveFor(500ms);
    // The size is four bytes, lowest first: 9 for "file body", then four zeros for the missing
    // file, 17 bytes in all. The explicit length keeps the embedded zeros and drops only the
    // literal's own terminator.
    const char expected[] = "\x09\0\0\0file body\0\0\0\0";
    EXPECT_EQ(got, std::string(expected, sizeof expected - 1));
    raceFolder.clear();
}

TEST(WComm, ErrnoMapsToWindowsSocketsCodes) {
    // A reset and a write to a closed connection share one code, so a lost peer looks the same
    // either way.
    EXPECT_EQ(winsockErrorOf(ECONNRESET), 10054);
    EXPECT_EQ(winsockErrorOf(EPIPE), 10054);
    EXPECT_EQ(winsockErrorOf(ECONNREFUSED), 10061);
    EXPECT_EQ(winsockErrorOf(EADDRINUSE), 10048);
    EXPECT_EQ(winsockErrorOf(ENOTCONN), 10057);
    EXPECT_EQ(winsockErrorOf(ETIMEDOUT), 10060);
    EXPECT_EQ(winsockErrorOf(EBADF), 10038);
}

}  // namespace

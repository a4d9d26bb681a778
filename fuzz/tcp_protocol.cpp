// A TCP timing device's connection (QV_FUZZ_DEVICE): the bytes of the input arrive over a
// real loopback connection, the connection's protocol assembles them into reads, and the
// poll of the row parses what it hands over. The peer then closes the connection. For the
// protocols that open with a dialogue, the peer first answers it as a device does, so that
// the input reaches the read stream at once; RFID's question whether to set the controller's
// time is answered by the first byte (odd: yes, and the input is the controller's reply).
// libFuzzer's watchdog interrupts blocking calls (SIGALRM): each is tried again on EINTR, and
// an input whose connection cannot be made is skipped rather than taken for a finding.

#include "fuzz_support.h"

#include "core/ui_host.h"
#include "timing/device_table.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_ui.h"
#include "timing/poll_thread_calls.h"
#include "timing/serial_io.h"
#include "timing/tcp_thread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int listener = -1;
sockaddr_in listenAddress{};

// Runs a call again while a signal interrupts it.
template <typename Call>
auto retried(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

void listenOnce() {
    if (listener >= 0) return;
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listenAddress.sin_family = AF_INET;
    listenAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof listenAddress;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&listenAddress), sizeof listenAddress) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&listenAddress), &length) != 0)
        std::abort();
}

// Reads what the connection sends until the text has come; aborts after 5 s without it.
[[maybe_unused]] void expectFromConnection(int peer, std::string_view text, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) std::abort();
        pollfd p{peer, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[512];
        ssize_t n = retried([&] { return ::recv(peer, buffer, sizeof buffer, 0); });
        if (n <= 0) std::abort();
        seen.append(buffer, static_cast<size_t>(n));
    }
}

// Waits until the connection has taken every byte sent to it; aborts after 5 s.
[[maybe_unused]] void waitUntilTaken(int accepted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int waiting = 1;;) {
        if (retried([&] { return ::ioctl(accepted, FIONREAD, &waiting); }) != 0) std::abort();
        if (waiting == 0) return;
        if (std::chrono::steady_clock::now() > deadline) std::abort();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

[[maybe_unused]] void sendAll(int peer, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = retried([&] { return ::send(peer, text.data(), text.size(), MSG_NOSIGNAL); });
        if (n <= 0) std::abort();
        text.remove_prefix(static_cast<size_t>(n));
    }
}

// Answers the protocol's opening dialogue as a device does.
void answerOpening(int peer, int accepted) {
    std::string seen;
    if constexpr (QV_FUZZ_DEVICE == DEV_RACE_RESULT) {
        // A reply to each set-up command, then one more message before the passings.
        for (const char* command : {"SETPROTOCOL;2.0\r\n", "STARTOPERATION\r\n", "SETPUSHPASSINGS;1;0\r\n"}) {
            expectFromConnection(peer, command, seen);
            sendAll(peer, "OK\r\n");
        }
        waitUntilTaken(accepted);
        sendAll(peer, "OK\r\n");
        waitUntilTaken(accepted);
    } else if constexpr (QV_FUZZ_DEVICE == DEV_CHRONOTRACK) {
        // The greeting, an answer to the set-up, and the connection's "start".
        sendAll(peer, "Fuzz~1.0\r\n");
        expectFromConnection(peer, "getlocations\r\n", seen);
        sendAll(peer, "ack~getlocations\r\n");
        expectFromConnection(peer, "start\r\n", seen);
    } else {
        (void)peer;
        (void)accepted;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0;
    listenOnce();
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    HeadlessDeviceUi::instance().reset();
    resetRepeatFilter();
    resetChipStatus();
    resetEventsMapping();
    TCPThread::StartTheReceivingLoop();

    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer < 0) return 0;
    // A connect interrupted goes on in the background: the accept below takes it.
    if (::connect(peer, reinterpret_cast<sockaddr*>(&listenAddress), sizeof listenAddress) != 0 && errno != EINTR) {
        ::close(peer);
        return 0;
    }
    const int accepted = retried([] { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); });
    if (accepted < 0) {
        ::close(peer);
        return 0;
    }
    if constexpr (QV_FUZZ_DEVICE == DEV_RFID)
        ui::HeadlessUi::instance().scriptLaterAnswer({size > 0 && (data[0] & 1) ? ui::BoxAnswer::Yes : ui::BoxAnswer::No});

    SerialIO row;
    row.device = QV_FUZZ_DEVICE;
    row.isTcp = 1;
    row.event = 0;
    auto connection = std::make_shared<TCPThread>(accepted, QV_FUZZ_DEVICE, 0);
    connection->Start();
    answerOpening(peer, accepted);

    ::fcntl(peer, F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    bool closed = false;
    char buffer[kReadBufferSize];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (sent < size) {
            ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
        } else if (!closed) {
            ::shutdown(peer, SHUT_WR);
            closed = true;
        }
        while (::recv(peer, buffer, sizeof buffer, 0) > 0) {}
        runPollThreadCalls();
        TakenRead taken;
        taken.count = connection->slot().take(buffer, sizeof buffer, &taken.location, &taken.connectionName);
        if (taken.count > 0) {
            taken.connection = connection.get();
            row.processBytes(buffer, taken.count, taken);
        } else if (closed && !connection->isRunning()) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    connection->requestStop();
    const auto stopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (connection->isRunning()) {
        if (std::chrono::steady_clock::now() > stopDeadline) std::abort();  // a connection that never ends
        runPollThreadCalls();
        connection->slot().clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    connection.reset();
    ::close(peer);
    return 0;
}

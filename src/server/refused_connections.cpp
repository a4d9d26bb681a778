#include "server/refused_connections.h"

#include "core/protocol/protocol_words.h"
#include "core/protocol/tcp_message.h"
#include "server/connection_socket.h"
#include "server/server_shared.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// Connections told at once.
constexpr size_t kMostTold = 8;
// The longest a refused connection is kept.
constexpr std::chrono::seconds kLongestTelling{5};

// A connection closed at once: what it said is read first, since a connection closed with bytes
// unread is reset and its client might lose the answer.
void closeWithNak(int s) {
    char said[512];
    for (int i = 0; i < 4 && ::recv(s, said, sizeof said, MSG_DONTWAIT) > 0; ++i) {
    }
    ::send(s, protocol::kNak, 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(s);
}

}  // namespace

RefusedConnections::RefusedConnections(ServerShared& shared) : shared_(shared) {}

RefusedConnections::~RefusedConnections() { stop(); }

void RefusedConnections::stop() {
    stopped_ = true;
    for (Told& t : told_) t.socket->interrupt();
    for (Told& t : told_)
        if (t.thread.joinable()) t.thread.join();
    told_.clear();
}

void RefusedConnections::reap() {
    for (auto it = told_.begin(); it != told_.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        if (it->thread.joinable()) it->thread.join();
        it = told_.erase(it);
    }
}

void RefusedConnections::refuse(int s, const std::string& reply) {
    reap();
    if (stopped_ || told_.size() >= kMostTold) {
        closeWithNak(s);
        return;
    }
    Told& told = told_.emplace_back();
    told.socket = std::make_unique<ConnectionSocket>(s);
    try {
        told.thread = std::thread([this, &told, reply] { tell(told, reply); });
    } catch (const std::system_error&) {
        told_.pop_back();  // closes the socket
    }
}

void RefusedConnections::tell(Told& told, const std::string& reply) {
    ConnectionSocket& socket = *told.socket;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::min<std::chrono::seconds>(std::chrono::seconds(shared_.settings.logonTimeoutSeconds), kLongestTelling);
    socket.setPieceWait(kLongestTelling);
    // A TLS client opens with a handshake record (0x16); a plain one with its "Hello".
    const std::optional<unsigned char> first = socket.peekFirstByte(deadline);
    bool open = first.has_value();
    if (open && *first == 0x16) open = shared_.tls && socket.startTls(shared_.tls->context(), deadline);
    std::string said;
    if (open && socket.receiveOnce(said, protocol::kRequestLimit, deadline) == ConnectionSocket::Result::Ok)
        (void)socket.sendAll(protocol::TcpMessage(said).command() == protocol::kHello ? reply : protocol::kNak);
    socket.close();
    told.done = true;
}

/*
 * Keeps silent sockets in arrival order and sorts them with one poll: add() makes room and
 * appends, then wait() polls them with the listener and hands out, closes or keeps each. Arrival
 * order lets the front entry stand for the nearest time-out and the first match stand for an
 * address's oldest. There is no lock, so calls must not overlap.
 */
#include "server/waiting_connections.h"

#include "server/connection_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

// Limits of at least 1 mean that add() closes an entry only when the list holds one.
WaitingConnections::WaitingConnections(size_t most, size_t perAddress, std::chrono::milliseconds timeOut)
    : most_(std::max<size_t>(most, 1)), perAddress_(std::max<size_t>(perAddress, 1)), timeOut_(timeOut) {}

WaitingConnections::~WaitingConnections() {
    for (const Connection& c : waiting_) ::close(c.fd);
}

void WaitingConnections::close(size_t index) {
    ::close(waiting_[index].fd);
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
}

size_t WaitingConnections::oldestOf(const std::string& address) const {
    std::string from = address;
    if (from.empty()) {
        // For arrivals A, B, B the count of B reaches 2, so index 1, its oldest, is returned.
        std::map<std::string, size_t> kept;
        size_t keptMost = 0;
        for (const Connection& c : waiting_) {
            const size_t n = ++kept[c.address];
            // The first to reach the most came first among those that keep as many.
            if (n > keptMost) {
                keptMost = n;
                from = c.address;
            }
        }
    }
    for (size_t i = 0; i < waiting_.size(); ++i)
        if (waiting_[i].address == from) return i;
    return 0;
}

void WaitingConnections::add(int fd, const std::string& address) {
    // Loopback connections skip this limit but count towards the total below. A close here may
    // already make the room the total needs.
    if (!isLoopbackAddress(address)) {
        const auto fromAddress = static_cast<size_t>(std::count_if(
            waiting_.begin(), waiting_.end(), [&](const Connection& c) { return c.address == address; }));
        if (fromAddress >= perAddress_) {
            close(oldestOf(address));
            ++closedForRoom_;
        }
    }
    if (waiting_.size() >= most_) {
        close(oldestOf({}));
        ++closedForRoom_;
    }
    waiting_.push_back({fd, address, Clock::now()});
}

bool WaitingConnections::wait(int listener, std::chrono::milliseconds wait, std::vector<Connection>& spoke) {
    const Clock::time_point now = Clock::now();
    // Connections in the order they came: the first one ends its time first.
    if (!waiting_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waiting_.front().since + timeOut_ - now);
        // The cast drops part milliseconds; without the added one, poll would spin through the
        // last fraction. The clamp needs a `wait` that is not negative.
        wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), wait);
    }
    std::vector<pollfd> polled;
    polled.reserve(waiting_.size() + 1);
    // The listener takes slot 0, so waiting_[i] answers to polled[i + 1].
    polled.push_back({listener, POLLIN, 0});
    for (const Connection& c : waiting_) polled.push_back({c.fd, POLLIN, 0});
    if (::poll(polled.data(), polled.size(), static_cast<int>(wait.count())) < 0) return false;
    const Clock::time_point end = Clock::now();
    std::vector<Connection> kept;
    kept.reserve(waiting_.size());
    for (size_t i = 0; i < waiting_.size(); ++i) {
        Connection& c = waiting_[i];
        const short events = polled[i + 1].revents;
        bool gone = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        if (events & POLLIN) {
            char byte = 0;
            // Peeking leaves the byte for whoever serves the connection. Data sent before a
            // hang-up still counts as speech.
            const ssize_t n = ::recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n > 0) {
                // The descriptor now belongs to the caller.
                spoke.push_back(c);
                continue;
            }
            gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (gone || end - c.since >= timeOut_) {
            // Closed by the peer, failed, or silent for the whole log-on time-out.
            ::close(c.fd);
        } else {
            kept.push_back(c);
        }
    }
    waiting_.swap(kept);
    return polled[0].revents != 0;
}

size_t WaitingConnections::takeClosedForRoom() {
    const size_t n = closedForRoom_;
    closedForRoom_ = 0;
    return n;
}

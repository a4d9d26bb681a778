// The connect and log-on on a thread of its own (LinkAttempt) while the host name takes long
// to look up: giving the attempt up returns at once, the lookup ends in the background and its
// result reaches nobody; a lookup slower than the reply time-out ends the connect in time.

#include "client/core/link_attempt.h"
#include "core/version.h"
#include "support/loopback_socket.h"
#include "support/scripted_server_helpers.h"
#include "support/thread_hold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A name lookup held until it is let go (at most kHold), then answered for 127.0.0.1.
struct HeldLookup {
    static constexpr auto kHold = 10s;
    std::mutex mutex;
    std::condition_variable changed;
    bool letGo = false;
    int started = 0;
    int ended = 0;

    static LinkSocket::AddressLookup of(const std::shared_ptr<HeldLookup>& held) {
        return [held](const char*, const char* service, const addrinfo* hints, addrinfo** found) {
            {
                std::unique_lock lock(held->mutex);
                ++held->started;
                held->changed.notify_all();
                held->changed.wait_for(lock, kHold, [&] { return held->letGo; });
            }
            const int rc = ::getaddrinfo("127.0.0.1", service, hints, found);
            std::lock_guard lock(held->mutex);
            ++held->ended;
            held->changed.notify_all();
            return rc;
        };
    }
    int endedNow() {
        std::lock_guard lock(mutex);
        return ended;
    }
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kHold, done);
    }
};

TEST(LinkAttemptOverASlowLookup, GivingUpReturnsAtOnceAndTheLookupsResultReachesNobody) {
    // Where the lookup points: nothing may connect to it.
    qvtest::SilentPeer peer;
    ASSERT_TRUE(peer.listening());
    auto held = std::make_shared<HeldLookup>();
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    bool done = false;

    LinkAttempt::Request request;
    request.address = "slow-to-resolve.invalid";
    request.port = peer.port();
    request.options = qvtest::plainLink(10s);
    request.options.lookup = HeldLookup::of(held);
    request.version = getVersionString();
    auto attempt = std::make_unique<LinkAttempt>(
        request, LogonQuestions{},
        [&](std::function<void()> task) {
            std::lock_guard lock(postedMutex);
            posted.push_back(std::move(task));
        },
        [&](LinkAttempt::Result) { done = true; });
    ASSERT_TRUE(held->waitFor([&] { return held->started == 1; }));

    // Given up while the lookup is still held: the attempt did not wait for it (had it, the
    // lookup would have ended at its hold's end first).
    const qvtest::ThreadHold cancelling;
    attempt.reset();
    EXPECT_LT(cancelling.held(), HeldLookup::kHold);
    EXPECT_EQ(held->endedNow(), 0) << "giving up waited for the lookup";

    // The lookup ends later; nothing it found is used.
    {
        std::lock_guard lock(held->mutex);
        held->letGo = true;
    }
    held->changed.notify_all();
    ASSERT_TRUE(held->waitFor([&] { return held->ended == 1; }));
    std::this_thread::sleep_for(100ms);
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(postedMutex);
        tasks.swap(posted);
    }
    for (auto& task : tasks) task();
    EXPECT_FALSE(done);
    EXPECT_FALSE(peer.reached());

    // Not given up, the same slow lookup ends the connect at the reply time-out.
    auto stuck = std::make_shared<HeldLookup>();
    LinkOptions options = qvtest::plainLink(300ms);
    options.lookup = HeldLookup::of(stuck);
    TCPClient link("slow-to-resolve.invalid", peer.port(), options, false);
    const Clock::time_point connecting = Clock::now();
    EXPECT_FALSE(link.connect());
    EXPECT_LT(Clock::now() - connecting, HeldLookup::kHold);
    EXPECT_EQ(stuck->endedNow(), 0) << "the connect waited for the lookup";
    {
        std::lock_guard lock(stuck->mutex);
        stuck->letGo = true;
    }
    stuck->changed.notify_all();
    ASSERT_TRUE(stuck->waitFor([&] { return stuck->ended == 1; }));
    EXPECT_FALSE(peer.reached());
}

}  // namespace

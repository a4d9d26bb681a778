// The link against a server that goes quiet or goes away, measured: the real server runs in
// a process of its own, is stopped where it is (too busy to answer) or killed. A listing run
// whose server computes past the reply time-out keeps its link; a watched link finds a
// killed server within 2 s; the keep-alive asked by the window's timer never holds its caller.

#include "client/core/listing_requests.h"
#include "client/core/tcp_client.h"
#include "support/scripted_server_helpers.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/thread_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class LinkOverAQuietServer : public ::testing::Test {
protected:
    void TearDown() override {
        server.thaw();
        if (thawer.joinable()) thawer.join();
    }
    qvtest::ServedRace server;
    std::thread thawer;
};

TEST_F(LinkOverAQuietServer, AListingRunWhoseServerComputesPastTheReplyTimeOutKeepsItsLink) {
    qvtest::writeFile(server / "ASK.lst",
                      "RECORDS/PAGE        ?Per page\nNO PAGE NUMBERS\nEVENT               5K\nFIELD               Name\n");
    ASSERT_TRUE(server.start());
    // A time-out a loaded machine's server still meets before it goes quiet.
    auto link = qvtest::plainLogOn(server.port(), 3000ms);
    link->watch();
    qvtest::TempDir work;
    ListingRunQuestions questions;
    // Once the question is answered the server goes quiet for over three reply time-outs.
    questions.askNumber = [&](const std::string&, const std::string&) -> std::optional<int> {
        EXPECT_TRUE(server.freeze());
        thawer = std::thread([this] {
            std::this_thread::sleep_for(10s);
            server.thaw();
        });
        return 20;
    };
    PrtCtl prt;
    prt.toEditor = true;
    ListingRunEnd end;
    const auto start = Clock::now();
    EXPECT_EQ(DoThisFile(*link, "ASK.lst", prt, work.path(), questions, end), ListingRunStatus::Ok);
    EXPECT_GE(Clock::now() - start, 10s) << "the server was not quiet";
    EXPECT_FALSE(link->lost()) << link->lastError();
    ASSERT_FALSE(end.output.empty());
    EXPECT_NE(qvtest::readFile(end.output).find("SMITH"), std::string::npos);
    // The link is in step afterwards.
    EXPECT_TRUE(link->Ping());
}

TEST_F(LinkOverAQuietServer, AWatchedLinkFindsAKilledServerWithinTwoSeconds) {
    ASSERT_TRUE(server.start());
    auto link = qvtest::plainLogOn(server.port(), 10s);
    std::atomic<Clock::rep> lostAt{0};
    link->setLostHandler([&](const std::string&) { lostAt = Clock::now().time_since_epoch().count(); });
    link->watch();
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(link->lost());
    const auto killed = Clock::now();
    server.kill();
    ASSERT_TRUE(qvtest::waitUntil([&] { return lostAt.load() != 0; }, 5s)) << "the loss was never told";
    const auto found = Clock::time_point(Clock::duration(lostAt.load())) - killed;
    EXPECT_LT(found, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(found).count() << " ms";
    // Requests fail at once from then on.
    const qvtest::ThreadHold asked;
    EXPECT_FALSE(link->pingIfIdle());
    EXPECT_LT(asked.held(), 200ms);
}

TEST_F(LinkOverAQuietServer, TheKeepAliveNeverHoldsTheWindowThreadOnAServerThatDoesNotAnswer) {
    ASSERT_TRUE(server.start());
    auto link = qvtest::plainLogOn(server.port(), 1s);
    std::atomic<bool> told{false};
    link->setLostHandler([&](const std::string&) { told = true; });
    link->watch();
    ASSERT_TRUE(server.freeze());
    // The timer's two calls that make a ping due, and the calls after it while the ping waits.
    qvtest::LongestHold calls;
    const auto until = Clock::now() + 3s;
    while (Clock::now() < until && !told) {
        calls.measure([&] { (void)link->pingIfIdle(); });
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(calls.longest, 200ms) << std::chrono::duration_cast<std::chrono::milliseconds>(calls.longest).count()
                                    << " ms";
    // The unanswered ping gives the link up after its reply time-out.
    EXPECT_TRUE(told.load());
    EXPECT_TRUE(link->lost());
}

}  // namespace

// A worker's job that throws ends that job only: the worker's next job runs, and the main
// loop's job is handed back as if it had returned.

#include "core/main_loop.h"
#include "core/serial_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

TEST(CaughtJobs, AThrowingJobEndsOnlyItself) {
    SerialJobs jobs;
    std::atomic<int> ran{0};
    jobs.queue([] { throw std::runtime_error("a reply read past its checks"); });
    jobs.queue([&] { ++ran; });
    jobs.queue([] { throw 7; });
    jobs.queue([&] { ++ran; });
    ASSERT_TRUE(jobs.waitIdle(30s));
    EXPECT_EQ(ran.load(), 2) << "the serial jobs after each throw ran";

    LoopJob job;
    bool handedBack = false;
    ASSERT_TRUE(job.start([] { throw std::bad_alloc(); }, [&] { handedBack = true; }));
    job.finish();
    EXPECT_TRUE(handedBack) << "the main loop's job was handed back";
    EXPECT_TRUE(job.start([] {}, [] {})) << "and may run again";
    job.finish();
}

}  // namespace

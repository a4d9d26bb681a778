// A save killed at a random moment leaves each result file whole: the old one or the new one.

#include "racedb/results_store.h"
#include "results_test_race.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The two versions differ in length, record and time, so a file that is cut short or mixes both
// can match neither expected image.
constexpr int kSmall = 100000;
constexpr int kLarge = 150000;

// An event named "Crash" with `count` places of record `record` and times `time`.
std::unique_ptr<EventResults> crashEvent(int count, int record, int time) {
    auto e = std::make_unique<LocalEventResults>("Crash", count);
    for (int i = 0; i < count; ++i) {
        e->setFin(record);
        e->setTime(time);
    }
    return e;
}

std::string repeated(int count, std::string_view entry) {
    std::string s;
    s.reserve(count * entry.size());
    for (int i = 0; i < count; ++i) s.append(entry);
    return s;
}

// Saves two versions of the event's results by turns, as fast as it can.
[[noreturn]] void saveForever(int ready) {
    std::unique_ptr<EventResults> small = crashEvent(kSmall, 1, 100);
    std::unique_ptr<EventResults> large = crashEvent(kLarge, 2, 200);
    for (long round = 0;; ++round) {
        small->save();
        large->save();
        if (round == 0) {
            char c = 'r';
            // Sent after both versions have been saved once, so a kill cannot come before the
            // files exist. _exit ends the forked child without running the cleanup it inherited
            // from the test program.
            if (::write(ready, &c, 1) != 1) ::_exit(2);
        }
    }
}

class ResultFilesCrash : public qvtest::OpenRaceTest {};

TEST_F(ResultFilesCrash, AKilledSaveLeavesTheOldOrTheNewFile) {
    db.addRecords(10);
    const std::string oldFins = repeated(kSmall, std::string("\x01\x00", 2));
    const std::string newFins = repeated(kLarge, std::string("\x02\x00", 2));
    // 100 is 0x64 and 200 is 0xC8, stored low byte first in four bytes; the explicit length keeps
    // the null bytes.
    const std::string oldTimes = repeated(kSmall, std::string("\x64\x00\x00\x00", 4));
    const std::string newTimes = repeated(kLarge, std::string("\xC8\x00\x00\x00", 4));

    // The fixed seed repeats the same delays, though where a kill falls within a save still
    // varies.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicros(0, 40000);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 40; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            saveForever(pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char c;
        pollfd started{pipeFds[0], POLLIN, 0};
        // Killing a child that does not report closes the last write end of the pipe, so the read
        // below returns 0 instead of waiting forever.
        if (::poll(&started, 1, 30'000) != 1) ::kill(child, SIGKILL);
        ASSERT_EQ(::read(pipeFds[0], &c, 1), 1) << "the saving process ended early or did not start within 30 s";
        ::close(pipeFds[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // An end by signal shows that the child was still in its loop when it was killed.
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string fins = qvtest::readFile(dir / "Crash.FN2");
        const std::string times = qvtest::readFile(dir / "Crash.TM4");
        // The two files are judged apart, because a kill may fall between them and leave one new
        // and the other old.
        EXPECT_TRUE(fins == oldFins || fins == newFins) << "round " << round << ": .FN2 of " << fins.size() << " bytes";
        EXPECT_TRUE(times == oldTimes || times == newTimes)
            << "round " << round << ": .TM4 of " << times.size() << " bytes";
        sawOld += fins == oldFins;
        sawNew += fins == newFins;
    }
    // Each round must count once, as the old or the new finish file.
    EXPECT_EQ(sawOld + sawNew, 40);
}

}  // namespace

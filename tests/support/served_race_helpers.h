#pragma once
// The real server in a process of its own, for workstation tests whose client opens a race in
// the test process (the race's data is process-wide, so the server's race cannot share it):
// a child process opens a copy of the tests' race and serves it on a loopback port until it
// is stopped, its read journal kept and put back as the program does. The race folder stays with the test, so a test can change the server's files
// and start the server again on the same port.

#include "support/test_support.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace qvtest {

class ServedRace {
public:
    // Copies the fixture race (races/session's RUN5K) into a folder of its own; nothing runs yet.
    ServedRace();
    ~ServedRace();
    ServedRace(const ServedRace&) = delete;
    ServedRace& operator=(const ServedRace&) = delete;

    // Starts the server (plain-text clients accepted); false when it did not listen within 20 s.
    bool start();
    // Before start: the server also runs a TCP device row of line 0 listening on the port for
    // the event text ("*", a number), its rows polled every 10 ms.
    void withDeviceRow(int device, int port, std::string eventText) {
        device_ = device;
        devicePort_ = port;
        deviceEvent_ = std::move(eventText);
    }
    // Before start: the server keeps the race's online profile (race.ini), as the program does.
    void withOnlineProfile() { onlineProfile_ = true; }
    // Before start: the server listens on this port (another race served where one was).
    void usePort(int port) { port_ = port; }
    // Before start: the race gets runners of bibs kFirstAddedBib + 1 to kFirstAddedBib + n (made
    // from record 1's image), enough for a long feed of reads.
    static constexpr int kFirstAddedBib = 1000;
    void addRunners(int n);
    // Kills the server at once, as a crash does.
    void kill();
    // Stops the server's process where it is, as a server too busy to answer, and lets it go
    // on; its connections stay open meanwhile. freeze() returns once every thread of the
    // server has stopped (at most 10 s); false when it did not.
    bool freeze();
    void thaw();
    bool running() const { return pid_ > 0; }

    int port() const { return port_; }
    const std::filesystem::path& folder() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    // One fork of the server's process; false (and the child killed) when it did not listen.
    bool startOnce();
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    int device_ = 0;
    int devicePort_ = 0;
    std::string deviceEvent_;
    bool onlineProfile_ = false;
};

// Sets XDG_CACHE_HOME to a temporary folder for the life of the object: the workstation's
// work folders go there.
class ScopedCacheFolder {
public:
    ScopedCacheFolder();
    ~ScopedCacheFolder();
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace qvtest

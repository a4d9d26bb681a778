#include "support/served_race_helpers.h"

#include "core/registry.h"
#include "online/online_profile.h"
#include "racedb/record_text_holders.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "timing/device_race_parts.h"
#include "timing/device_rows.h"
#include "timing/sent_reads.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace qvtest {

namespace fs = std::filesystem;

ServedRace::ServedRace() {
    copyFixture("races/session", dir_.path());
    port_ = freeTcpPort();
}

ServedRace::~ServedRace() { kill(); }

// The server is forked from a test process whose other threads (device rows, the read queue)
// may hold a lock at that moment: such a child can hang before it listens. It is killed and
// forked again.
bool ServedRace::start() {
    if (pid_ > 0) return true;
    for (int attempt = 0; attempt < 3; ++attempt)
        if (startOnce()) return true;
    return false;
}

bool ServedRace::startOnce() {
    if (!openRegKey() || !writeRegByte("Accept plain-text clients", 1) || !closeRegKey()) return false;
    int ready[2];
    if (::pipe(ready) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        // The server's process: it opens the race, serves it and says when it listens.
        ::close(ready[0]);
        // The read journal as the program keeps it: reads left by a kill are put back.
        static DeviceRaceParts parts;
        racePartsSlot().install(&parts);
        setJournalCarry(unstoredDeviceReads);
        setJournalLasting(sentReadIdsRecords);
        SessionRace race(RaceOptions().inFolder(dir_.path()));
        if (!race.open()) ::_exit(2);
        if (onlineProfile_) {
            installRecordTextHolders(&registrationIds(), &modificationStamps());
            loadRaceProfile(false);
        }
        startRaceServer(race.master(), port_);
        if (!waitUntil([] { return raceServer() && raceServer()->listening(); }, std::chrono::seconds(20))) ::_exit(3);
        std::string error;
        if (devicePort_ != 0 && !init_ext_timer(0, false, devicePort_, 9600, true, false, device_, deviceEvent_, error))
            ::_exit(5);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
        if (devicePort_ == 0)
            for (;;) ::pause();
        for (long tick = 1;; ++tick) {
            (void)pollDeviceRows(tick);
            ::usleep(10000);
        }
    }
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char byte = 0;
    const bool listening = ::poll(&p, 1, 20000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!listening) kill();
    return listening;
}

void ServedRace::addRunners(int n) {
    const fs::path data = dir_ / "RUN5K.DTA";
    std::string bytes = readFile(data);
    const size_t first = bytes.find("\r\n") + 2;
    const std::string image = bytes.substr(first, bytes.find("\r\n", first) + 2 - first);
    for (int i = 1; i <= n; ++i) {
        std::string record = image;
        char bib[16], chip[16];
        std::snprintf(bib, sizeof bib, "%5d", kFirstAddedBib + i);
        std::snprintf(chip, sizeof chip, "%04d", i % 10000);
        record.replace(0, 5, bib);
        record.replace(record.find("CHIP") + 4, 4, chip);
        bytes += record;
    }
    writeFile(data, bytes);
}

void ServedRace::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    (void)waitForChild(pid_, status, std::chrono::seconds(10));
    pid_ = -1;
}

bool ServedRace::freeze() {
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) return false;
    // Each thread of the server stops once it next runs, so on a loaded machine one can still
    // answer a while after the signal: the stop is whole once the parent is told of it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (got == pid_ && WIFSTOPPED(status)) return true;
        if (got == pid_ || got < 0) {
            pid_ = -1;  // it ended
            return false;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ServedRace::thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

ScopedCacheFolder::ScopedCacheFolder() {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("XDG_CACHE_HOME", dir_.path().c_str(), 1);
}

ScopedCacheFolder::~ScopedCacheFolder() {
    if (hadPrevious_) ::setenv("XDG_CACHE_HOME", previous_.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace qvtest

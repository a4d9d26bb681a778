#pragma once
// The multi-user server's benchmarks share this: a race of kRecords runners with its server
// listening and a device row listening for a decoder, client workstations on loopback, and
// the decoder. Header only.

#include "timing/device_table.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "racedb/master.h"
#include "server/race_server.h"
#include "timing/device_race_parts.h"
#include "timing/device_rows.h"
#include "timing/location_events.h"

#include "support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace qvbench {

inline constexpr int kRecords = 10000;
inline constexpr int kRecordLength = 74;

inline std::string fitted(std::string text, size_t length, bool right) {
    if (text.size() > length) text.resize(length);
    return right ? std::string(length - text.size(), ' ') + text : text + std::string(length - text.size(), ' ');
}

// A record of the race's form: bib, name, sex, date of birth, age, division, chip, modified.
inline std::string runnerRecord(int bib) {
    std::string name = "RUNNER ", chip = "C";
    name += std::to_string(bib);
    chip += std::to_string(bib);
    return fitted(std::to_string(bib), 5, true) + fitted(name, 20, false) + "M" + "1980-01-01" + "   " + "      " +
           fitted(chip, 8, false) + std::string(19, ' ') + "\r\n";
}

// A loopback connection whose every failure aborts the benchmark.
class Connection {
public:
    explicit Connection(int port) {
        for (int attempt = 0; attempt < 500 && fd_ < 0; ++attempt) {
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = qvtest::loopbackAddress(port);
            if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                fd_ = s;
            } else {
                ::close(s);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (fd_ < 0) std::abort();
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval timeout{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void send(const std::string& bytes) {
        if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) std::abort();
    }
    std::string exact(size_t n) {
        std::string data(n, '\0');
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::recv(fd_, data.data() + got, n - got, 0);
            if (r <= 0) std::abort();
            got += static_cast<size_t>(r);
        }
        return data;
    }
    std::string reply() {
        char buffer[512];
        ssize_t r = ::recv(fd_, buffer, sizeof buffer, 0);
        if (r <= 0) std::abort();
        return std::string(buffer, static_cast<size_t>(r));
    }
    // A request answered by a 4-byte integer.
    int requestInt(const std::string& text) {
        send(text);
        std::string bytes = exact(4);
        return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned char>(bytes[0])) |
                                static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
                                static_cast<uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
                                static_cast<uint32_t>(static_cast<unsigned char>(bytes[3])) << 24);
    }

private:
    int fd_ = -1;
};

// Without logons a workstation of this machine is logged on by its "Hello".
inline void logOn(Connection& c) {
    c.send("Hello|" + getVersionString());
    if (c.reply() != "RUN5K") std::abort();
}

// Record n written back through WriteRec with a mark (a letter and a workstation's number)
// after its runner's name; false when either step is not acknowledged.
inline bool writeMarkedRecord(Connection& c, int n, char letter, int workstation) {
    c.send("WriteRec|" + std::to_string(n));
    const bool announced = c.exact(3) == "ACK";
    std::string name = "RUNNER ";
    name += std::to_string(n);
    name += ' ';
    name += letter;
    name += std::to_string(workstation);
    std::string image = runnerRecord(n);
    image.replace(5, 20, fitted(name, 20, false));
    c.send(image);
    return c.exact(3) == "ACK" && announced;
}

// A new temporary folder holding the test race's form and events and `runners` runners, with
// the run's settings store inside it, apart from the user's.
inline std::filesystem::path makeRaceFolder(const std::string& prefix, int runners) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    const fs::path folder = tmpl;
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const fs::path fixture = fs::path(QV_SOURCE_DIR) / "tests/fixtures/races/session";
    for (const char* name : {"RUN5K.frm", "RUN5K.INI", "RUN5K.val.xml", "Events.xml"})
        fs::copy(fixture / name, folder / name);
    std::ofstream data(folder / "RUN5K.DTA", std::ios::binary);
    data << fitted("0", 5, true) << std::string(kRecordLength - 7, ' ') << "\r\n";
    for (int i = 1; i <= runners; ++i) data << runnerRecord(i);
    return folder;
}

// The race: a folder with the test race's form and events and kRecords runners, opened, its
// server listening and a device row listening for a decoder. The settings store is the
// folder's own (made before the program's first look at it).
class ServerRace {
public:
    ServerRace() {
        folder_ = makeRaceFolder("qvbench-server-", kRecords);
        raceFolder = folder_.string() + "/";
        raceName = "RUN5K";
        master_.buildDatabase(raceFolder + "RUN5K.frm");
        master_.openRace();
        racePartsSlot().install(&devices_);
        Settings.chipFields = 3;
        port = qvtest::freeTcpPort();
        startRaceServer(master_, port);
        devicePort = qvtest::freeTcpPort();
        std::string error;
        if (!init_ext_timer(0, false, devicePort, 9600, true, false, DEV_ACTIVE_TIMING, "*", error)) std::abort();
    }
    ~ServerRace() {
        stopDeviceRows();
        master_.ClearMemory();
        racePartsSlot().install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ServerRace(const ServerRace&) = delete;
    ServerRace& operator=(const ServerRace&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    int port = 0;
    int devicePort = 0;

private:
    std::filesystem::path folder_;
    Master master_;
    DeviceRaceParts devices_;
};

// A decoder's greeting, then its line of read n (of runner `bib`) at the event "5K".
inline void greetAsDecoder(Connection& d) {
    d.send("INI_CON|Box 1\r\n");
    std::string greeting;
    while (greeting.find("\r\n") == std::string::npos) greeting += d.reply();
}
inline std::string decoderRead(int n, int bib) {
    char line[96];
    std::snprintf(line, sizeof line, "5K|%04d|C%d|240601%02d%02d%02d%03d||1\r\n", n % 10000, bib, 10 + n / 3600 % 10,
                  n / 60 % 60, n % 60, 0);
    return line;
}

}  // namespace qvbench

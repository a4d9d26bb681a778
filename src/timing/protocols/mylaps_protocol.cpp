// MyLaps decoders (ChampionChip, BibTag, ProChip): '@'-separated messages ended by "@$",
// a ping and pong keep-alive, marker messages kept as gun times, and store messages whose
// reads go to the poll and are then acknowledged by their store number. Nothing here waits
// for the poll or the user: markers are written by the poll, and the reads of a location
// whose event is asked for wait in the row's queue, not in the decoder.

#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "core/sounds.h"
#include "core/status_text.h"
#include "core/text_files.h"
#include "timing/device_log.h"
#include "timing/device_rows.h"
#include "timing/location_events.h"
#include "timing/mylaps_markers.h"
#include "timing/poll_thread_calls.h"
#include "timing/protocols/tcp_protocols.h"
#include "timing/tcp_thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <strings.h>
#include <thread>

struct MyLapsConnectonInformation {
    std::atomic<bool> received{false};
    std::atomic<bool> started{false};
    std::chrono::system_clock::time_point lastSeen = std::chrono::system_clock::now();
    // Set when the connection's Runner ends; wakes the check at once.
    std::atomic<bool> closed{false};
    std::mutex mutex;
    std::condition_variable wake;
};

namespace {

void waitASecond(MyLapsConnectonInformation& info) {
    std::unique_lock lock(info.mutex);
    info.wake.wait_for(lock, std::chrono::seconds(1), [&] { return info.closed.load(); });
}

// Notices a silent device: after 20 s without data it pings, and reports a lost connection
// when a second later nothing has come.
void MyLapsConnectionCheck(std::shared_ptr<TCPThread> connection, std::shared_ptr<MyLapsConnectonInformation> info) {
    if (info->started.exchange(true)) {
        DEVICE_LOG(LOG_DEBUG, QV_HERE, "Terminating the thread.");
        return;
    }
    while (TCPThread::receivingLoopsEnabled() && !info->closed) {
        if (info->received.exchange(false)) {
            info->lastSeen = std::chrono::system_clock::now();
            continue;
        }
        if (std::chrono::system_clock::now() - info->lastSeen > std::chrono::seconds(20)) {
            connection->sendData("Quoravel@Ping@$");
            waitASecond(*info);
            if (info->closed) break;
            if (!info->received) {
                setStatusText("Connection Lost");
                NOTICE(LOG_WARNING, QV_HERE, "My Laps Timing & Scoring Connection Lost");
                DEVICE_LOG(LOG_DEBUG, QV_HERE, "Terminating the thread.");
                return;
            }
            continue;
        }
        waitASecond(*info);
    }
    DEVICE_LOG(LOG_DEBUG, QV_HERE, "Terminating the thread.");
}

}  // namespace

void runMyLapsConnection(TCPThread& connection) {
    long long byteTotal = 0;
    DebugLog("Waiting for data from CC");
    DEVICE_LOG(LOG_INFO, QV_HERE, "MYLAPS Creating the connection check thread");
    auto info = std::make_shared<MyLapsConnectonInformation>();
    std::thread check(MyLapsConnectionCheck, connection.shared_from_this(), info);
    check.detach();
    setStatusText("MyLaps connection: Ready");

    std::string carry;
    while (connection.receiving()) {
        setStatusText("MyLaps connection: Idle");
        int n = connection.receive();
        if (n > 0 && deviceLogOn(LOG_INFO)) {
            logWrite(LOG_INFO, QV_HERE, __LINE__, "MYLAPS Received bytes " + std::to_string(n));
            if (deviceLogOn(LOG_TRACE))
                logWrite(LOG_TRACE, QV_HERE, __LINE__, std::string("MYLAPS Data ") + connection.buffer());
        }
        info->received = true;
        if (n < 0) {
            setStatusText("MyLaps connection: Terminated");
            break;
        }
        if (n == 0) {
            setStatusText("MyLaps connection: Closed");
            break;
        }
        setStatusText("MyLaps connection: Streaming");
        byteTotal += n;

        // A message split over receives is completed by the next one.
        std::string block = carry + std::string(connection.buffer(), static_cast<size_t>(n));
        carry.clear();
        size_t pos = 0;
        for (size_t pong; (pong = block.find("@Pong@", pos)) != std::string::npos;) {
            noteLocation(block.substr(pos, pong - pos), connection.questionDevice());
            connection.sendData("Quoravel@AckPong@$");
            connection.sendData("Quoravel@Ping@$");
            size_t dollar = block.find('$', pong);
            pos = dollar == std::string::npos ? block.size() : dollar + 1;
            if (pos < block.size() && block[pos] == '\r') ++pos;
            if (pos < block.size() && block[pos] == '\n') ++pos;
            if (pos + 1 < block.size() && block[pos] == ' ' && block[pos + 1] == '\t') pos += 2;
        }
        if (block.find("%AckPing%") != std::string::npos) continue;
        if (block.find("@Ping@") != std::string::npos) connection.sendData("Quoravel@AckPing@$");

        bool examining = true;
        while (examining && pos < block.size()) {
            size_t cr = block.find('\r', pos);
            if (cr == std::string::npos) {
                carry = block.substr(pos);
                break;
            }
            std::string_view line(block.data() + pos, cr - pos);
            pos = cr + 1;
            if (pos < block.size() && block[pos] == '\n') ++pos;
            if (line.size() < 2 || line.substr(line.size() - 2) != "@$") continue;
            size_t at = line.find('@');
            if (at == std::string_view::npos) break;
            std::string source(line.substr(0, at));
            connection.setLocation(source);
            std::string_view rest = line.substr(at);
            if (rest.size() >= 8 && strncasecmp(rest.data(), "@Marker@", 8) == 0) {
                int number = 0;
                std::set<std::string> markers = parseMyLapsMarkers(line.substr(at + 7), source, number);
                // The race folder's file is the poll thread's: it adds the markers there.
                postToPollThread([markers = std::move(markers)] {
                    std::string path = raceFolder + "guntime.ini";
                    std::set<std::string> lines = readLineSet(path);
                    lines.insert(markers.begin(), markers.end());
                    writeLineSet(lines, path);
                });
                char reply[160];
                std::snprintf(reply, sizeof reply, "%s@AckMarker@%d@$\r", source.c_str(), number);
                connection.sendData(reply);
            } else if (rest.size() >= 7 && strncasecmp(rest.data(), "@Store@", 7) == 0) {
                // The desk can keep the reads neither on its disk nor at its server: the decoder
                // keeps the store, unacknowledged, and sends it again.
                if (devicesKeepReads()) continue;
                // A location the published map knows goes with its event's name; a new one goes as
                // it is, asked about meanwhile, and its reads wait in the row's queue for the answer.
                std::optional<std::string> eventName = publishedEventOfLocation(source);
                if (!eventName) noteLocation(source, connection.questionDevice());
                connection.setLocation(eventName.value_or(source));
                size_t tailStart = line.size() > 12 ? line.size() - 12 : 0;
                size_t numberAt = line.find('@', tailStart);
                int storeNumber = 0;
                if (numberAt == std::string_view::npos ||
                    std::sscanf(std::string(line.substr(numberAt)).c_str(), "@%d@$", &storeNumber) != 1) {
                    examining = false;
                    break;
                }
                std::string_view reads = line.substr(at + 7, numberAt + 1 - (at + 7));
                if (!connection.handOff(reads)) return;
                char reply[64];
                std::snprintf(reply, sizeof reply, "Quoravel@AckStore@%d@$\r", storeNumber);
                connection.sendData(reply);
            } else if (rest.size() >= 9 && strncasecmp(rest.data(), "@AckPing@", 9) == 0) {
                examining = false;
            } else {
                size_t second = line.find('@', at + 1);
                std::string command(second == std::string_view::npos ? line.substr(at + 1)
                                                                     : line.substr(at + 1, second - at - 1));
                int number = 0;
                if (second != std::string_view::npos)
                    std::sscanf(std::string(line.substr(second)).c_str(), "@%d@", &number);
                char reply[160];
                std::snprintf(reply, sizeof reply, "Quoravel@Ack%.100s@%d@$\r", command.c_str(), number);
                connection.sendData(reply);
                examining = false;
            }
        }
    }
    info->closed = true;
    info->wake.notify_all();
    if (byteTotal <= 1000)
        DEVICE_LOG(LOG_INFO, QV_HERE,
                   "MYLAPS connection closed. total bytes received " + std::to_string(byteTotal));
    else
        DEVICE_LOG(LOG_INFO, QV_HERE,
                   "MYLAPS connection closed. total Kb received " + std::to_string(byteTotal / 1000));
    DebugLog("TCP Thread terminating");
}

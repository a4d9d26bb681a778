// ChronoTrack decoders: an initialisation dialogue, then a line stream of pings, location
// announcements, connection ids and tag reads. Reads go to the poll with the connection's
// location and connection id; the connection list tells a returning device where to resume.

#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/status_text.h"
#include "core/version.h"
#include "platform/tcp_socket.h"
#include "timing/chronotrack_connections.h"
#include "timing/device_log.h"
#include "timing/protocols/tcp_protocols.h"
#include "timing/tcp_thread.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

// Longest part of a line that is matched or handed off; whatever follows in a longer line is
// dropped.
constexpr size_t kHandledLineLength = 127;

// True only when sendData reports the full length, so a partial send counts as a failure just as
// an error does.
bool sendWhole(WComm& connection, const std::string& text) {
    return connection.sendData(text) == static_cast<int>(text.size());
}

}  // namespace

// Runs one connection from the device's greeting to its close. The greeting decides which set-up
// commands go out; after "start", each receive is joined to the unfinished line before it, cut
// into lines and sorted by content. Control lines are answered on the spot, while the remaining
// lines gather in reads and go out through handOff, before a location change and at the end of
// each receive. A refused hand-off ends the connection.
void runChronoTrackConnection(TCPThread& connection) {
    long long byteTotal = 0;
    int n = connection.receive();
    if (n <= 0) {
        setStatusText("ChronoTrack connection: Terminated");
        DebugLog("Problem communicating with ChronoTrack");
        DEVICE_LOG(LOG_WARNING, QV_HERE, "CHRONOTRACK connection: Terminated");
        return;
    }
    std::string greeting(connection.buffer(), static_cast<size_t>(n));
    DEVICE_LOG(LOG_INFO, QV_HERE, "CHRONOTRACK connected. Version " + greeting);
    // Such a client gets the same settings as the others but is never asked for its locations.
    const bool simpleClient = greeting.starts_with("SimpleClient~0");

    // Stays empty until the first named newlocation line; a connection id that arrives earlier
    // gets its start reply built with the empty location.
    std::string ctLocation;
    setStatusText("Sending ChronoTrack initialization commands");
    DebugLog("Sending ChronoTrack initialization commands");
    // The chain stops at the first command that isn't sent whole, so ok means that all six went
    // out, in this order.
    bool ok = sendWhole(connection, "Quoravel~Version " + getVersionString() + "~5\r\n") &&
              sendWhole(connection, "location=multi\r\n") && sendWhole(connection, "stream-mode=push\r\n") &&
              sendWhole(connection, "tagevent-format=CT01_33\r\n") && sendWhole(connection, "newlocations=true\r\n") &&
              sendWhole(connection, "getconnectionid\r\n");
    if (ok) DebugLog("QV>>SC: getconnectionid");
    if (ok && !simpleClient) {
        ok = sendWhole(connection, "getlocations\r\n");
        if (ok) DebugLog("QV>>SC: getlocations");
    }
    if (!ok) {
        setStatusText("ChronoTrack initialization failed");
        DEVICE_LOG(LOG_ERROR, QV_HERE, "ChronoTrack initialization failed");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return;
    }
    setStatusText("ChronoTrack connection: Ready");
    // The device takes its settings before "start": it has once it answers, or after a second.
    (void)platform::waitForSocket(connection.getSocket(), true, false, 1000);
    connection.sendData("start\r\n");
    DebugLog("start");
    DebugLog("Go into endless loop waiting for data");
    DEVICE_LOG(LOG_INFO, QV_HERE, "CHRONOTRACK initialization completed. format=CT01_33");

    std::string partial;
    std::string reads;  // read lines of one receive for the same location, CR LF each
    // Hands off what has gathered and empties it even when refused, so no read is offered twice.
    // Having nothing to hand off counts as success; false tells the caller to end the connection.
    auto flushReads = [&]() -> bool {
        if (reads.empty()) return true;
        bool taken = connection.handOff(reads);
        reads.clear();
        return taken;
    };

    while (connection.receiving()) {
        setStatusText("ChronoTrack connection: Idle");
        n = connection.receive();
        DEVICE_LOG(LOG_TRACE, QV_HERE, "CHRONOTRACK LOOP bytes received " + std::to_string(n));
        if (n < 0) {
            setStatusText("ChronoTrack connection: Terminated");
            DebugLog("Problem communicating with ChronoTrack");
            DEVICE_LOG(LOG_WARNING, QV_HERE, "CHRONOTRACK connection: Terminated");
            return;
        }
        // An orderly close leaves the loop and reaches the closing log lines below, unlike the
        // failed receive above, which returns at once.
        if (n == 0) {
            DEVICE_LOG(LOG_INFO, QV_HERE, "CHRONOTRACK closed the connection");
            break;
        }
        partial.append(connection.buffer(), static_cast<size_t>(n));
        // Everything up to the last newline is whole lines; the rest waits for the next receive.
        // For "a\r\nb\r\nc" the last newline is at 5, so six characters are handled now and "c"
        // stays in partial.
        size_t lastNewLine = partial.rfind('\n');
        if (lastNewLine == std::string::npos) {
            // A line longer than a receive is cut to what a receive holds.
            if (partial.size() > static_cast<size_t>(kReceiveBufferSize)) partial.resize(kReceiveBufferSize);
            continue;
        }
        std::string complete = partial.substr(0, lastNewLine + 1);
        partial.erase(0, lastNewLine + 1);
        if (partial.size() > static_cast<size_t>(kReceiveBufferSize)) partial.resize(kReceiveBufferSize);

        size_t pos = 0;
        while (pos < complete.size()) {
            // Always finds one, because complete ends with a newline; end - pos therefore needs no
            // check.
            size_t end = complete.find('\n', pos);
            std::string line = complete.substr(pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            if (line.size() > kHandledLineLength) line.resize(kHandledLineLength);

            // The order of these tests matters: the connection id answer also starts with "ack"
            // and would be swallowed by the general ack branch if that came first. A line that
            // matches none of them is taken as a read.
            if (line == "ping") {
                DebugLog("ping");
                DEVICE_LOG(LOG_INFO, QV_HERE, "CHRONOTRACK ping command received");
                connection.sendData("ack~ping\r\n");
                setStatusText("ChronoTrack connection: Idle");
                DebugLog("ack~ping");
            } else if (size_t tag = line.find("ack~getconnectionid~"); tag != std::string::npos) {
                DebugLog("QV<<SC: %s", line.c_str() + tag);
                // "ack~getconnectionid~" is 20 characters long, so the id starts right behind it
                // and runs to the next '~' or the end of the line.
                size_t idStart = tag + 20;
                size_t idEnd = line.find_first_of("~\r", idStart);
                std::string id = line.substr(idStart, idEnd == std::string::npos ? std::string::npos : idEnd - idStart);
                connection.setConnectionName(id);
                // Must come before startReply, which needs to be told whether the id is new or
                // returning.
                bool isNew = connection_ids().addBareId(id);
                DEVICE_LOG(LOG_INFO, QV_HERE,
                           std::string("CHRONOTRACK ack~getconnectionid~ command received. New Connection - ") +
                               (isNew ? "1" : "0") + " Connection Details " + id);
                DebugLog(isNew ? "This is a new connection: %s" : "This is a re-connection: %s", id.c_str());
                std::string reply = connection_ids().startReply(id, ctLocation, isNew);
                connection.sendData(reply);
                DebugLog("QV>>SC:%s", reply.c_str());
            } else if (size_t tag2 = line.find("newlocation"); tag2 != std::string::npos) {
                DEVICE_LOG(LOG_INFO, QV_HERE, "CHRONOTRACK sent `newlocation` command");
                DebugLog("QV<<SC:%s", line.c_str());
                // The location is the field just before "~newlocation"; a line without that tilde
                // is only logged. In "ack~Finish~newlocation" the word is found at 11, tilde is
                // 10, previous is 3 and from is 4, which gives "Finish".
                if (tag2 > 0 && line[tag2 - 1] == '~') {
                    const size_t tilde = tag2 - 1;
                    // Without the check, a tilde at position 0 would wrap the search start round
                    // to the largest size_t.
                    const size_t previous = tilde > 0 ? line.rfind('~', tilde - 1) : std::string::npos;
                    const size_t from = previous == std::string::npos ? 0 : previous + 1;
                    // The gathered reads belong to the old location, so they must leave before
                    // setLocation changes it.
                    if (!flushReads()) return;
                    ctLocation = line.substr(from, tilde - from);
                    connection.setLocation(ctLocation);
                    std::string reply = "start~" + ctLocation + "\r\n";
                    connection.sendData(reply);
                    DebugLog("QV>>SC:%s", reply.c_str());
                    DebugLog("noteLocation");
                    noteLocation(ctLocation, connection.questionDevice());
                }
            } else if (line.starts_with("ack")) {
                DEVICE_LOG(LOG_INFO, QV_HERE, "CHRONOTRACK sent `ack` command");
            } else {
                DEVICE_LOG(LOG_TRACE, QV_HERE,
                           "Received data from CHRONOTRACK. Bytes received: " + std::to_string(n));
                setStatusText("ChronoTrack connection: Streaming");
                // The line ending was stripped above; each read gets a uniform CR LF back.
                reads += line;
                reads += "\r\n";
            }
        }
        byteTotal += n;
        // Empties reads after each receive, so that reads never wait for the device to send more.
        if (!flushReads()) return;
    }
    setStatusText("ChronoTrack connection: Closed");
    // Whole thousands are logged above 1000 bytes: 2500 shows as 2 Kb.
    if (byteTotal <= 1000)
        DEVICE_LOG(LOG_INFO, QV_HERE,
                   "CHRONOTRACK connection closed. total bytes received " + std::to_string(byteTotal));
    else
        DEVICE_LOG(LOG_INFO, QV_HERE,
                   "CHRONOTRACK connection closed. total Kb received " + std::to_string(byteTotal / 1000));
}

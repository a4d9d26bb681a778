/*
 * Turns the device rows into display text: one line per row in list order, then indented lines for
 * the connections of a listening row. What a row holds picks its pattern, with a listener tested
 * first, then a host address, then the plain port form. The device and event names are worked out
 * once per row and shared by the three patterns, which one small helper fills.
 */
#include "server/device_connections.h"

#include "timing/device_table.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "timing/device_rows.h"
#include "timing/listen_thread.h"
#include "timing/serial_io.h"
#include "timing/tcp_thread.h"

#include <cstdio>
#include <mutex>

namespace {

// The device's name; a code without a name in the device table (Winning Time over TCP)
// shows as its code.
std::string deviceName(int code) {
    if (const char* name = deviceNameOfCode(code)) return name;
    if (code == kWinningTimeTcpDevice) return "Winning Time (TCP)";
    return "Device " + std::to_string(code);
}

// A pattern must take an int, a string, an int and a string in that order, and may add one more
// string. printf ignores surplus arguments, so the last can be passed to every pattern. Text past
// 511 characters is cut.
std::string format(const char* pattern, int a, const std::string& b, int c, const std::string& d,
                   const std::string& e = {}) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, a, b.c_str(), c, d.c_str(), e.c_str());
    return line;
}

}  // namespace

std::vector<std::string> deviceConnectionLines() {
    std::vector<std::string> lines;
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i) {
        SerialIO& row = *rows.at(i);
        const std::string name = deviceName(row.device);
        EventResults* event = localRaceEvents().byNumber(row.event);
        const std::string eventName = event ? event->name : "*";
        if (row.listener()) {
            ListenThread& listener = *row.listener();
            lines.push_back(
                format("%d: %s, TCP Listen port: %d, Event: %s", row.row + 1, name, listener.port(), eventName));
            // Held until the last connection is printed, since the loop follows pointers out of
            // the listener's list.
            std::lock_guard lock(listener.connectionsLock);
            for (const auto& connection : listener.connections) {
                char line[512];
                std::snprintf(line, sizeof line, "     %s/%s(%s) socket: %d", connection->location().c_str(),
                              connection->hostAddress().c_str(), "", connection->getSocket());
                lines.push_back(line);
            }
        } else if (!row.hostAddress.empty()) {
            lines.push_back(format("%d: %s, port: %d, Event: %s, Addr: %s", row.row + 1, name, row.port, eventName,
                                   row.hostAddress));
        } else {
            lines.push_back(format("%d: %s, port: %d, Event: %s", row.row + 1, name, row.port, eventName));
        }
    }
    return lines;
}

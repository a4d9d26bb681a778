// J-chip readers: a greeting "N" + sequence + location, then raw read lines. The reader is
// asked to resend ("S" + sequence) once its location's event is known; while the user is asked
// about a new location the connection goes on reading, and the reads wait in the row's queue.

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "timing/device_numbers.h"
#include "timing/location_events.h"
#include "timing/protocols/tcp_protocols.h"
#include "timing/tcp_thread.h"

#include <cstdio>
#include <memory>
#include <string>

void runJChipConnection(TCPThread& connection) {
    int n = connection.receive();
    if (n <= 0) {
        NOTICE(LOG_WARNING, QV_HERE, "No message received from J-chip");
        return;
    }
    if (connection.buffer()[0] != 'N') {
        NOTICE(LOG_WARNING, QV_HERE, "Initial command from J-chip should be \"N\"");
        return;
    }
    std::string greeting(connection.buffer(), static_cast<size_t>(n));
    std::string location = greeting.size() > 5 ? greeting.substr(5, greeting.size() - 6) : std::string();
    connection.setLocation(location);
    // Ask the reader to resend from the sequence number of its greeting, once the location's
    // event is known; a location without one ends the connection.
    char request[16];
    std::snprintf(request, sizeof request, "S%04X\r", static_cast<unsigned>(hexFieldValue(connection.buffer(), 2, 4)) & 0xFFFFu);
    std::shared_ptr<const LocationRequest> event = requestEventOfLocation(location, connection.questionDevice());
    bool requestSent = false;
    constexpr int kAnswerLookMs = 100;

    while (connection.receiving()) {
        if (!requestSent) {
            LocationRequest::State state = event->state();
            if (state == LocationRequest::State::None) {
                connection.setLocation({});
                return;
            }
            if (state == LocationRequest::State::Found) {
                connection.sendData(request);
                requestSent = true;
            }
        }
        n = connection.receive(requestSent ? -1 : kAnswerLookMs);
        if (n == WComm::kReceiveTimedOut) continue;
        if (n <= 0) {
            connection.sendData("D\r");
            return;
        }
        if (!connection.handOffLines(std::string_view(connection.buffer(), static_cast<size_t>(n)))) return;
    }
}

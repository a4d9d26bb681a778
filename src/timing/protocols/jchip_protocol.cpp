// J-chip readers: a greeting "N" + sequence + location, then raw read lines. The reader is
// asked to resend ("S" + sequence) once its location's event is known; while the user is asked
// about a new location the connection goes on reading, and the reads wait in the row's queue.

#include "core/event_log.h"
#include "core/message_boxes.h"
#include "timing/device_numbers.h"
#include "timing/location_events.h"
#include "timing/tcp_thread.h"

#include <cstdio>
#include <memory>
#include <string>

void TCPThread::runJChip() {
    int n = receive();
    if (n <= 0) {
        NOTICE(LOG_WARNING, "TCPThread::runJChip", "No message received from J-chip");
        return;
    }
    if (buffer_[0] != 'N') {
        NOTICE(LOG_WARNING, "TCPThread::runJChip", "Initial command from J-chip should be \"N\"");
        return;
    }
    std::string greeting(buffer_, static_cast<size_t>(n));
    std::string location = greeting.size() > 5 ? greeting.substr(5, greeting.size() - 6) : std::string();
    setLocation(location);
    // Ask the reader to resend from the sequence number of its greeting, once the location's
    // event is known; a location without one ends the connection.
    char request[16];
    std::snprintf(request, sizeof request, "S%04X\r", static_cast<unsigned>(hexFieldValue(buffer_, 2, 4)) & 0xFFFFu);
    std::shared_ptr<const LocationRequest> event = requestEventOfLocation(location, questionDevice());
    bool requestSent = false;
    constexpr int kAnswerLookMs = 100;

    while (receiving()) {
        if (!requestSent) {
            LocationRequest::State state = event->state();
            if (state == LocationRequest::State::None) {
                setLocation({});
                return;
            }
            if (state == LocationRequest::State::Found) {
                sendData(request);
                requestSent = true;
            }
        }
        n = receive(requestSent ? -1 : kAnswerLookMs);
        if (n == WComm::kReceiveTimedOut) continue;
        if (n <= 0) {
            sendData("D\r");
            return;
        }
        if (!handOffLines(std::string_view(buffer_, static_cast<size_t>(n)))) return;
    }
}

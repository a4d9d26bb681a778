// J-chip readers: a greeting "N" + sequence + location, then raw read lines.

#include "core/event_log.h"
#include "core/message_boxes.h"
#include "timing/device_numbers.h"
#include "timing/tcp_thread.h"

#include <cstdio>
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
    // A new location is asked about; the reader is answered once its event is known.
    if (eventForLocation(location, LocationWait::Answer).empty()) {
        setLocation({});
        return;
    }
    // Ask the reader to resend from the sequence number of its greeting.
    char request[16];
    std::snprintf(request, sizeof request, "S%04X\r", static_cast<unsigned>(hexFieldValue(buffer_, 2, 4)) & 0xFFFFu);
    sendData(request);

    while (receiving()) {
        n = receive();
        if (n <= 0) {
            sendData("D\r");
            return;
        }
        if (!handOffLines(std::string_view(buffer_, static_cast<size_t>(n)))) return;
    }
}

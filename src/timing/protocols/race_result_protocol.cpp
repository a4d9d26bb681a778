// race|result decoders: protocol set-up commands, then passings pushed as lines whose
// eighteenth field names the timing point.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "timing/protocols/tcp_protocols.h"
#include "timing/tcp_thread.h"

#include <string>

// Sends the three set-up commands in order without examining their replies, then passes on each
// received block until a receive or hand-off fails or the connection stops.
void runRaceResultConnection(TCPThread& connection) {
    std::string reply;
    connection.sendAndReceive(reply, "SETPROTOCOL;2.0\r\n");
    connection.sendAndReceive(reply, "STARTOPERATION\r\n");
    connection.sendAndReceive(reply, "SETPUSHPASSINGS;1;0\r\n");
    // Whatever this receive brings is dropped; only a negative result ends the connection.
    if (connection.receive() < 0) {
        NOTICE(LOG_WARNING, QV_HERE, "Problem communicating with race|result");
        return;
    }
    DebugLog("Go into endless loop waiting for data");
    while (connection.receiving()) {
        int n = connection.receive();
        if (n <= 0) return;
        std::string_view block(connection.buffer(), static_cast<size_t>(n));
        size_t pos = 0;
        int semicolons = 0;
        // After the seventeenth semicolon pos stands at the start of the eighteenth field, counted
        // from the start of the block.
        while (semicolons < 17 && (pos = block.find(';', pos)) != std::string_view::npos) {
            ++semicolons;
            ++pos;
        }
        // A block with fewer fields keeps the location set before and is still handed off.
        if (semicolons == 17) {
            size_t end = block.find('\r', pos);
            std::string location(block.substr(pos, end == std::string_view::npos ? block.size() - pos : end - pos));
            connection.setLocation(location);
            noteLocation(location, connection.questionDevice());
        }
        if (!connection.handOffLines(block)) return;
    }
}

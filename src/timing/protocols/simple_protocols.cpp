// Device families whose connections are a short start followed by a plain stream of read
// lines: Active Timing, RFID, Macsha, BlueBox and every other outbound device.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "timing/device_log.h"
#include "timing/device_table.h"
#include "timing/protocols/tcp_protocols.h"
#include "timing/tcp_thread.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <strings.h>

namespace {

// Receives the device's first block and drops it; false, after telling the user the problem,
// when the receive fails.
bool dropFirstBlock(TCPThread& connection, const char* problem) {
    if (connection.receive() >= 0) return true;
    NOTICE(LOG_ERROR, QV_HERE, "%s", problem);
    DEVICE_LOG(LOG_FATAL, QV_HERE, problem);
    return false;
}

}  // namespace

void runActiveTimingConnection(TCPThread& connection) {
    DebugLog("Waiting for data from Active Timing");
    while (connection.receiving()) {
        int n = connection.receive();
        if (n <= 0) break;
        DebugLog("%s", connection.buffer());
        std::string_view block(connection.buffer(), static_cast<size_t>(n));
        if (block.starts_with("INI_CON")) {
            std::string_view text = block.size() > 8 ? block.substr(8) : std::string_view();
            size_t end = text.find("\r\n");
            if (end != std::string_view::npos) text = text.substr(0, end + 2);
            connection.sendData("ACK_CON|Quoravel|" + getVersionString() + "|" + std::string(text));
            // Reads that came in the same receive follow the greeting's line.
            if (end == std::string_view::npos) continue;
            block.remove_prefix(static_cast<size_t>(text.data() + text.size() - block.data()));
            if (block.empty()) continue;
        }
        if (!connection.handOffLines(block)) break;
    }
    DebugLog("TCP Thread terminating");
}

bool startRfidConnection(TCPThread& connection) {
    // The question is shown on the window thread. The controller sends nothing before "R", so
    // only this connection waits for the answer; what the controller sends meanwhile waits in
    // the socket, and the other rows go on being read. Stopping the row takes the question down.
    auto slot = std::make_shared<ui::AnswerSlot>();
    ui::uiHost().ask({.kind = ui::BoxKind::YesNo,
                      .caption = kProductCaption,
                      .text = "Do you want to set the time\non the RFID controller?"},
                     slot);
    std::optional<ui::Answer> answer;
    while (!(answer = slot->answer())) {
        if (!connection.receiving()) {
            slot->withdraw();
            DebugLog("RFID connection stopped before the time question was answered");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (answer->button == ui::BoxAnswer::Yes) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char command[64];
        std::snprintf(command, sizeof command, "'t %02d:%02d:%02d %02d-%02d-%04d'\r\n", local.tm_hour, local.tm_min,
                      local.tm_sec, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
        connection.sendData(command);
        NOTICE(LOG_INFO, QV_HERE, "Sent: %s", command);
        char reply[49];
        int n = connection.recvData(reply, 48);
        // The controller's answer is not terminated on the wire.
        if (n > 0) {
            reply[n] = '\0';
            NOTICE(LOG_INFO, QV_HERE, "Received from RFID: %s", reply);
        } else {
            NOTICE(LOG_WARNING, QV_HERE, "Problem receiving from RFID");
        }
    }
    DebugLog("Send R to RFID controller");
    connection.sendData("R");
    return true;
}

bool startMacshaConnection(TCPThread& connection) {
    std::string reply;
    connection.sendAndReceive(reply, "PUSHTAGS; true\r\n");
    if (reply.empty()) {
        NOTICE(LOG_WARNING, QV_HERE, "Problem communicating with Macsha! Please try again.");
        return false;
    }
    bool pushTags = false, hello = false;
    for (;;) {
        if (reply.find("ERR") != std::string::npos) {
            NOTICE(LOG_WARNING, QV_HERE, "Problem communicating with Macsha! Please try again. Error: %s", reply.c_str());
            return false;
        }
        pushTags = pushTags || reply.find("PUSHTAGS") != std::string::npos;
        hello = hello || reply.find("HELLO_") != std::string::npos;
        if (pushTags && hello) break;
        connection.receiveText(reply);
        if (reply.empty()) {
            NOTICE(LOG_WARNING, QV_HERE, "Problem communicating with Macsha! Please try again.");
            return false;
        }
    }
    connection.sendAndReceive(reply, "START\r\n");
    if (reply.starts_with("ERR")) {
        NOTICE(LOG_WARNING, QV_HERE, "Problem communicating with Macsha! Please try again. Error: %s", reply.c_str());
        return false;
    }
    return dropFirstBlock(connection, "Problem communicating with Macsha");
}

bool startBlueBoxConnection(TCPThread& connection) { return dropFirstBlock(connection, "Problem communicating with BlueBox Timing System"); }

void runGenericConnection(TCPThread& connection, bool dropsConnected) {
    while (connection.receiving()) {
        int n = connection.receive();
        if (n <= 0) break;
        std::string_view block(connection.buffer(), static_cast<size_t>(n));
        if (dropsConnected && block.size() >= 9 && strncasecmp(block.data(), "Connected", 9) == 0) {
            block.remove_prefix(9);
            if (block.empty()) {
                DebugLog("Initial Connected record");
                continue;
            }
        }
        if (!connection.handOffLines(block)) break;
    }
    DebugLog("TCP Thread terminating");
}

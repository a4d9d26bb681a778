// Opening a device row's transport, as its family asks (device_family.h): the serial line,
// the push buttons, the listener, the outbound connection or the Winning Time box's listener.
// What goes wrong is told in notices: a row may start while the main loop runs.

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/ui_host.h"
#include "racedb/race_events.h"
#include "timing/device_log.h"
#include "timing/listen_thread.h"
#include "timing/listen_wt_thread.h"
#include "timing/protocols/macsha_address.h"
#include "timing/race_events.h"
#include "timing/serial_io.h"
#include "timing/tcp_thread.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kAddressFieldLength = 32;

std::optional<std::string> askLine(const std::string& prompt, const std::string& initial, int length) {
    return ui::uiHost().inputLine(kProductCaption, prompt, initial, length);
}

// The event a start-up prompt names: "*" and "Event..." as they are, else the event the
// number gives (the first event when none has it).
std::string promptEventName(int row) {
    std::string text = row >= 0 && row < kDeviceRowCount ? Settings.deviceRows[static_cast<size_t>(row)].lanes : "*";
    if (text.starts_with('*') || text.starts_with("Event")) return text;
    return nonSelectEventName(std::atoi(text.c_str()));
}

}  // namespace

void askJChipInitial() {
    std::string initial(1, Settings.jChipInitial);
    if (auto answer = askLine("J-chip initial character", initial, 3); answer && !answer->empty())
        Settings.jChipInitial = static_cast<char>(std::toupper(static_cast<unsigned char>((*answer)[0])));
}

bool SerialIO::cominit() {
    DebugLog("cominit. Device: %d", device);
    // The decoder of the row's device family is picked as the row starts.
    (void)decoder();
    return isTcp ? family().openTcp(*this) : family().openSerial(*this);
}

std::string SerialIO::promptEventName() const { return ::promptEventName(row); }

bool SerialIO::openSerialLine(bool rtsHandshake) {
    auto line = std::make_shared<SerialPort>();
    if (!line->open(port, baud, rtsHandshake)) return false;
    transport = std::make_unique<SerialLine>(std::move(line), stripParity != 0);
    return true;
}

bool SerialIO::openPushButtons() {
    auto line = std::make_shared<SerialPort>();
    if (!line->open(port, baud, false)) return false;
    int k = 0;
    if (!Settings.pushButtonLanes.starts_with('*')) {
        k = std::atoi(Settings.pushButtonLanes.c_str());
        if (!raceEvents().byNumber(k)) k = 1;
    }
    transport = std::make_unique<PushButtons>(std::move(line), k, Settings.newSwitch);
    return true;
}

bool SerialIO::openListener() {
    DebugLog("Start ListenThread in cominit()");
    transport = std::make_unique<ConnectionListener>(std::make_unique<ListenThread>(
        port, device, event, std::make_shared<QueuedLines>(Settings.deviceQueueLimit, row), row));
    return true;
}

std::optional<std::string> SerialIO::askHostAddress(const std::string& eventName, int hostPort) {
    char prompt[256];
    std::snprintf(prompt, sizeof prompt, "Enter the host IP Address for\nDevice number: %d\nPort: %d\nEvent: %s",
                  row + 1, hostPort, eventName.c_str());
    std::string saved =
        row >= 0 && row < kDeviceRowCount ? Settings.deviceRows[static_cast<size_t>(row)].hostAddress : "";
    return askLine(prompt, saved, kAddressFieldLength);
}

std::optional<std::string> SerialIO::askMacshaAddress(const std::string& eventName) {
    char prompt[256];
    std::snprintf(prompt, sizeof prompt, "Enter the One4All ID ( 0 - 15 ) for\nDevice number: %d\nPort: %d\nEvent: %s",
                  row + 1, port, eventName.c_str());
    auto id = askLine(prompt, "", 3);
    if (!id) return std::nullopt;
    std::string address = macshaAddress(*id);
    if (address == "ERR") return std::nullopt;
    return address;
}

void SerialIO::keepHostAddress(const std::string& address) {
    if (row >= 0 && row < kDeviceRowCount) Settings.deviceRows[static_cast<size_t>(row)].hostAddress = address;
    hostAddress = address;
}

bool SerialIO::openWinningTimeTcp(const std::string& eventName) {
    auto host = askHostAddress(eventName, kWinningTimeCommandPort);
    if (!host) return false;
    keepHostAddress(*host);
    auto command = std::make_unique<WComm>();
    if (command->connectServer(*host, kWinningTimeCommandPort)) {
        NOTICE(LOG_ERROR, QV_HERE, "Problem connecting to %s, port: %d", host->c_str(),
               kWinningTimeCommandPort);
        return false;
    }
    auto own = askLine("Enter your own IP Address", "", kAddressFieldLength);
    if (!own) return false;
    char text[128];
    std::snprintf(text, sizeof text, "socket %s %d\r\n", own->c_str(), port);
    command->sendData(text);
    command->sendData("socketON\r\n");
    transport = std::make_unique<WinningTimeListener>(std::move(command),
                                                      std::make_unique<ListenWTThread>(port, device, event));
    return true;
}

bool SerialIO::openOutbound(const std::string& address) {
    keepHostAddress(address);
    auto connection = std::make_shared<TCPThread>(address, port, device, event);
    connection->shareQueueLimit(std::make_shared<QueuedLines>(Settings.deviceQueueLimit, row));
    if (!connection->isConnected()) {
        NOTICE(LOG_ERROR, QV_HERE, "Could not make connection.\nAddress: %s, port: %d",
               address.c_str(), port);
        return false;
    }
    setStatusText("Opening connection. Port %d, %d.\naddr %s", port, connection->getSocket(), address.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    DebugLog("Start TCPThread");
    transport = std::make_unique<OutboundConnection>(std::move(connection));
    return true;
}

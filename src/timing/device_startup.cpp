// Opening a device row's transport and greeting its device. What goes wrong, and what the
// device answers, is told in notices: a row may start while the main loop runs.

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/ui_host.h"
#include "platform/file_access.h"
#include "racedb/race_events.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"
#include "timing/device_log.h"
#include "timing/device_numbers.h"
#include "timing/device_table.h"
#include "timing/device_ui.h"
#include "timing/listen_thread.h"
#include "timing/listen_wt_thread.h"
#include "timing/protocols/macsha_address.h"
#include "timing/push_button_thread.h"
#include "timing/race_events.h"
#include "timing/serial_io.h"
#include "timing/tcp_thread.h"
#include "timing/winning_time.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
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
    wtCommand.reset();
    if (device == DEV_BAR_CODE) {
        device = DEV_PSION;
        psionMode = 'B';
    }
    // The decoder of the row's device family is picked as the row starts.
    (void)decoder();
    return isTcp ? openTcp() : openSerial();
}

bool SerialIO::openSerial() {
    if (!comHandle->open(port, baud, device != DEV_PUSH_BUTTON)) return false;
    if (device == DEV_PUSH_BUTTON) {
        int k = 0;
        if (!Settings.pushButtonLanes.starts_with('*')) {
            k = std::atoi(Settings.pushButtonLanes.c_str());
            if (!raceEvents().byNumber(k)) k = 1;
        }
        pushRecords = std::make_shared<PushRecords>();
        pushButtonThread = std::make_unique<PBThread>(comHandle, pushRecords, k, Settings.newSwitch);
        DEVICE_LOG(LOG_INFO, "SerialIO::openSerial", "Starting the thread <cominit start pbthread>.");
        pushButtonThread->Start();
    }
    portOpen = 1;
    return true;
}

bool SerialIO::openTcp() {
    std::string eventName = promptEventName(row);
    if (isListeningDevice(device)) {
        listenThread = std::make_unique<ListenThread>(port, device, event,
                                                      std::make_shared<QueuedLines>(Settings.deviceQueueLimit, row));
        DebugLog("Start ListenThread in cominit()");
        DEVICE_LOG(LOG_INFO, "SerialIO::openTcp", "Starting the thread <cominit start listen thread>.");
        listenThread->Start();
        return true;
    }
    if (device == DEV_WINNING_TIME_TCP) return openWinningTimeTcp(eventName);
    return openOutbound(eventName);
}

bool SerialIO::openWinningTimeTcp(const std::string& eventName) {
    char prompt[256];
    std::snprintf(prompt, sizeof prompt, "Enter the host IP Address for\nDevice number: %d\nPort: %d\nEvent: %s",
                  row + 1, kWinningTimeCommandPort, eventName.c_str());
    std::string saved =
        row >= 0 && row < kDeviceRowCount ? Settings.deviceRows[static_cast<size_t>(row)].hostAddress : "";
    auto host = askLine(prompt, saved, kAddressFieldLength);
    if (!host) return false;
    if (row >= 0 && row < kDeviceRowCount) Settings.deviceRows[static_cast<size_t>(row)].hostAddress = *host;
    hostAddress = *host;
    wtCommand = std::make_unique<WComm>();
    if (wtCommand->connectServer(*host, kWinningTimeCommandPort)) {
        NOTICE(LOG_ERROR, "SerialIO::openWinningTimeTcp", "Problem connecting to %s, port: %d", host->c_str(),
               kWinningTimeCommandPort);
        return false;
    }
    auto own = askLine("Enter your own IP Address", "", kAddressFieldLength);
    if (!own) return false;
    char command[128];
    std::snprintf(command, sizeof command, "socket %s %d\r\n", own->c_str(), port);
    wtCommand->sendData(command);
    wtCommand->sendData("socketON\r\n");
    listenWtThread = std::make_unique<ListenWTThread>(port, device, event);
    DEVICE_LOG(LOG_INFO, "SerialIO::openWinningTimeTcp", "Starting the thread <cominit start WTT Listen Thread>.");
    listenWtThread->Start();
    return true;
}

bool SerialIO::openOutbound(const std::string& eventName) {
    char prompt[256];
    std::string address;
    if (device == DEV_MACSHA) {
        std::snprintf(prompt, sizeof prompt,
                      "Enter the One4All ID ( 0 - 15 ) for\nDevice number: %d\nPort: %d\nEvent: %s", row + 1, port,
                      eventName.c_str());
        auto id = askLine(prompt, "", 3);
        if (!id) return false;
        address = macshaAddress(*id);
        if (address == "ERR") return false;
    } else {
        std::snprintf(prompt, sizeof prompt, "Enter the host IP Address for\nDevice number: %d\nPort: %d\nEvent: %s",
                      row + 1, port, eventName.c_str());
        std::string saved =
            row >= 0 && row < kDeviceRowCount ? Settings.deviceRows[static_cast<size_t>(row)].hostAddress : "";
        auto host = askLine(prompt, saved, kAddressFieldLength);
        if (!host) return false;
        address = *host;
    }
    if (row >= 0 && row < kDeviceRowCount) Settings.deviceRows[static_cast<size_t>(row)].hostAddress = address;
    hostAddress = address;
    tcpThread = std::make_shared<TCPThread>(address, port, device, event);
    tcpThread->shareQueueLimit(std::make_shared<QueuedLines>(Settings.deviceQueueLimit, row));
    if (!tcpThread->isConnected()) {
        tcpThread.reset();
        NOTICE(LOG_ERROR, "SerialIO::openOutbound", "Could not make connection.\nAddress: %s, port: %d",
               address.c_str(), port);
        return false;
    }
    setStatusText("Opening connection. Port %d, %d.\naddr %s", port, tcpThread->getSocket(), address.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    DebugLog("Start TCPThread");
    DEVICE_LOG(LOG_INFO, "SerialIO::openOutbound", "Starting the thread <cominit start TCP thread>.");
    tcpThread->Start();
    return true;
}

void SerialIO::startDevice() {
    switch (device) {
    case DEV_TIMETECH:
    case DEV_TIMETECH_X:
    case DEV_TIMETECH_SELECT: write_byte(0x01); break;
    case DEV_JCHIP: write_byte('9'); break;
    case DEV_WINNING_TIME: probeWinningTimeBoxes(); break;
    case DEV_CHATSWORTH: startChatsworth(); break;
    case DEV_NK2000XC: startNk2000(); break;
    default: break;
    }
}

void SerialIO::probeWinningTimeBoxes() {
    chipMode = kChipModeWinningTimeSerial;
    for (int box = 0; box < 2; ++box) {
        wt_poll(box);
        letWindowsRun(1000);
        int count = 0;
        const char* answer = read(count);
        if (count == 1 || count == 5) {
            std::string bytes;
            char hex[3];
            for (int i = 0; i < count; ++i) {
                hexByteText(static_cast<unsigned char>(answer[i]), hex);
                bytes += hex;
            }
            NOTICE(LOG_INFO, "SerialIO::probeWinningTimeBoxes", "From WT Box %s:(%d bytes): %s", wtBoxIdText(box),
                   count, bytes.c_str());
            if (static_cast<unsigned char>(answer[count - 1]) == kEOT && wtBoxCount < kWtBoxIdCount)
                wtBoxes[wtBoxCount++] = box;
        }
    }
    if (wtBoxCount > 0) {
        NOTICE(LOG_INFO, "SerialIO::probeWinningTimeBoxes", "Found %d Winning Time Boxes", wtBoxCount);
    } else {
        wtBoxes[wtBoxCount++] = 0;
        NOTICE(LOG_WARNING, "SerialIO::probeWinningTimeBoxes", "Didn't find any WT boxes but will poll for one anyway");
    }
    wt_resend();
}

void SerialIO::startChatsworth() {
    chatsworthHasLp2367 = 0;
    chatsworthHasF10 = 0;
    static constexpr unsigned char kStart[12] = {0x12, 0x52, 0x37, 0x37, 0x37, 0x34,
                                                 0x12, 0x48, 0x37, 0x37, 0x12, 0x45};
    write_bytes(reinterpret_cast<const char*>(kStart), sizeof kStart);
    letWindowsRun(1000);
    int count = 0;
    read(count);
    if (count == 0) NOTICE(LOG_WARNING, "SerialIO::startChatsworth", "Chatsworth not responding");

    // A race file: a workstation fetches it from the server when it has no copy.
    const std::string path = raceFiles().openForReading("CHATSWOR.FLD");
    FILE* file = path.empty() ? nullptr : platform::openFile(path, "r");
    if (!file) {
        NOTICE(LOG_WARNING, "SerialIO::startChatsworth", "Can't find file CHATSWOR.FLD");
        return;
    }
    chatsworthFieldMap.fill(-1);
    size_t next = 0;
    std::string line;
    RecordStore& store = recordStore();
    while (readLine(line, 80, file)) {
        if (strcasecmp(line.c_str(), "LP2367") == 0) {
            chatsworthHasLp2367 = 1;
        } else if (strcasecmp(line.c_str(), "F10") == 0) {
            chatsworthHasF10 = 1;
        } else if (next < chatsworthFieldMap.size()) {
            int entryNumber = -1;
            chatsworthFieldMap[next++] = store.fieldNumber(line, entryNumber) == RecordStatus::Ok ? entryNumber : -1;
        }
    }
    std::fclose(file);
}

void SerialIO::startNk2000() {
    write_string("UUUUUUUUUU");
    ui::uiHost().openWaitDialog("Please wait.");
    ui::uiHost().setWaitLine(2, "Transferring from NK 2000");
    decoder().transferAsked();
}

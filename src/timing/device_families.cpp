// The device families and the table that picks one for a device code. A family without a
// class here behaves as DeviceFamily does: a serial line or TCP connection that hands over
// its bytes, no greeting, nothing at an idle poll.

#include "timing/device_family.h"

#include "timing/chatsworth_family.h"
#include "timing/device_table.h"
#include "timing/protocols/tcp_protocols.h"
#include "timing/serial_families.h"
#include "timing/serial_io.h"
#include "timing/summit_library.h"
#include "timing/tcp_thread.h"

#include <optional>

// ---- What every family does unless it says otherwise ----

bool DeviceFamily::openSerial(SerialIO& row) { return row.openSerialLine(true); }

bool DeviceFamily::openTcp(SerialIO& row) {
    if (isListeningDevice(row.device)) return row.openListener();
    std::optional<std::string> address = askAddress(row, row.promptEventName());
    return address && row.openOutbound(*address);
}

std::optional<std::string> DeviceFamily::askAddress(SerialIO& row, const std::string& eventName) {
    return row.askHostAddress(eventName, row.port);
}

bool DeviceFamily::poll(SerialIO& row) { return row.pollTransport(); }

void DeviceFamily::runConnection(TCPThread& connection) { runGenericConnection(connection); }

namespace {

using DebugBytes = DeviceFamily::DebugBytes;

// TimeTech timers: greeted with SOH; byte-coded records.
class TimeTechFamily : public DeviceFamily {
    void greet(SerialIO& row) override { row.write_byte(0x01); }
    DebugBytes debugBytes() const override { return DebugBytes::Hex; }
};

// Push buttons on a serial port's modem lines (no RTS handshake).
class PushButtonFamily : public DeviceFamily {
    bool openSerial(SerialIO& row) override { return row.openPushButtons(); }
    DebugBytes debugBytes() const override { return DebugBytes::Hex; }
};

class UltrakFamily : public DeviceFamily {
    DebugBytes debugBytes() const override { return DebugBytes::HexSwapped; }
};

// The Winning Time box on a serial line: its boxes probed at start, polled once a second.
class WinningTimeFamily : public DeviceFamily {
    void greet(SerialIO& row) override { probeWinningTimeBoxes(row); }
    void idle(SerialIO& row) override {
        if (!row.commandDue()) return;
        for (int i = 0; i < row.wtBoxCount; ++i) row.wt_poll(row.wtBoxes[i]);
    }
    DebugBytes debugBytes() const override { return DebugBytes::Hex; }
};

// The Winning Time box on TCP: it connects in once per packet, told where by its command port.
class WinningTimeTcpFamily : public DeviceFamily {
    bool openTcp(SerialIO& row) override { return row.openWinningTimeTcp(row.promptEventName()); }
};

// MyLaps decoders (ChampionChip, BibTag, ProChip): commands on their serial line, asked for
// their reads once a second in blocks of nine; the MyLaps protocol on TCP.
class MyLapsFamily : public DeviceFamily {
    bool takesChipCommands() const override { return true; }
    void idle(SerialIO& row) override {
        if (row.chipMode == kChipModeBlocksOfNine && row.commandDue()) row.send_chip_command("9");
    }
    void runConnection(TCPThread& connection) override { runMyLapsConnection(connection); }
};

// J-chip readers: as the MyLaps decoders on their serial line, greeted with '9'.
class JChipFamily : public MyLapsFamily {
    void greet(SerialIO& row) override { row.write_byte('9'); }
    void runConnection(TCPThread& connection) override { runJChipConnection(connection); }
};

// The J-chip Tag Checker: the initial character of its chips is asked as its row starts.
class JChipCheckerFamily : public DeviceFamily {
    void prepareRow(SerialIO&) override { askJChipInitial(); }
};

// The Key Board types into the data-entry window.
class KeyboardFamily : public DeviceFamily {
    bool journalled() const override { return false; }
};

// A bar-code reader runs as a Psion in bar-code mode.
class BarCodeFamily : public DeviceFamily {
    void prepareRow(SerialIO& row) override {
        row.device = DEV_PSION;
        row.psionMode = 'B';
    }
};

// The NK 2000 XC: always 4800 baud; asked for a transfer at start.
class Nk2000Family : public DeviceFamily {
    void prepareRow(SerialIO& row) override { row.baud = 4800; }
    void greet(SerialIO& row) override { startNk2000(row); }
};

// The Summit timers, reached through their library instead of a transport.
class SummitFamily : public DeviceFamily {
    std::optional<bool> startWithoutTransport(SerialIO& row, std::string& error) override {
        if (!loadSummitLibrary()) {
            error = "Can't load Summit DLL";
            return false;
        }
        if (!summitStartRow(row.port)) {
            error = "Summit cannot open serial port";
            return false;
        }
        return true;
    }
    bool poll(SerialIO& row) override {
        pollSummit(row);
        return false;
    }
    void stopping(SerialIO&) override { summitStopCommunicating(); }
};

class RaceResultFamily : public DeviceFamily {
    void runConnection(TCPThread& connection) override { runRaceResultConnection(connection); }
};

class ChronoTrackFamily : public DeviceFamily {
    void runConnection(TCPThread& connection) override { runChronoTrackConnection(connection); }
};

class ActiveTimingFamily : public DeviceFamily {
    void runConnection(TCPThread& connection) override { runActiveTimingConnection(connection); }
};

// The RFID controller: its start on TCP, and "S" as its row stops.
class RfidFamily : public DeviceFamily {
    void runConnection(TCPThread& connection) override {
        if (startRfidConnection(connection)) runGenericConnection(connection, true);
    }
    void stopping(SerialIO& row) override {
        if (TCPThread* connection = row.outbound()) connection->sendData("S");
    }
};

// Macsha readers: addressed by their One4All id, started on TCP, told to stop from the dialog.
class MacshaFamily : public DeviceFamily {
    std::optional<std::string> askAddress(SerialIO& row, const std::string& eventName) override {
        return row.askMacshaAddress(eventName);
    }
    void runConnection(TCPThread& connection) override {
        if (startMacshaConnection(connection)) runGenericConnection(connection);
    }
    void stoppedByUser(SerialIO& row) override {
        // A Macsha reader keeps pushing reads until it is told to stop.
        if (TCPThread* connection = row.outbound()) connection->sendData("STOP\r\n");
    }
};

// BlueBox Timing: frames between STX and ETX (not shown in the debug window).
class BlueBoxFamily : public DeviceFamily {
    bool hiddenInDebug(unsigned char byte) const override { return byte == 2 || byte == 3; }
    void runConnection(TCPThread& connection) override {
        if (startBlueBoxConnection(connection)) runGenericConnection(connection);
    }
};

}  // namespace

std::unique_ptr<DeviceFamily> makeDeviceFamily(int device) {
    switch (device) {
    case DEV_TIMETECH:
    case DEV_TIMETECH_X:
    case DEV_TIMETECH_SELECT: return std::make_unique<TimeTechFamily>();
    case DEV_PUSH_BUTTON: return std::make_unique<PushButtonFamily>();
    case DEV_ULTRAK: return std::make_unique<UltrakFamily>();
    case DEV_WINNING_TIME: return std::make_unique<WinningTimeFamily>();
    case DEV_WINNING_TIME_TCP: return std::make_unique<WinningTimeTcpFamily>();
    case DEV_CHAMPIONCHIP:
    case DEV_MYLAPS_BIBTAG:
    case DEV_MYLAPS_PROCHIP: return std::make_unique<MyLapsFamily>();
    case DEV_JCHIP: return std::make_unique<JChipFamily>();
    case DEV_JCHIP_CHECKER: return std::make_unique<JChipCheckerFamily>();
    case DEV_CHATSWORTH: return std::make_unique<ChatsworthFamily>();
    case DEV_KEYBOARD: return std::make_unique<KeyboardFamily>();
    case DEV_BAR_CODE: return std::make_unique<BarCodeFamily>();
    case DEV_NK2000XC: return std::make_unique<Nk2000Family>();
    case DEV_SUMMIT: return std::make_unique<SummitFamily>();
    case DEV_RACE_RESULT: return std::make_unique<RaceResultFamily>();
    case DEV_CHRONOTRACK: return std::make_unique<ChronoTrackFamily>();
    case DEV_ACTIVE_TIMING: return std::make_unique<ActiveTimingFamily>();
    case DEV_RFID: return std::make_unique<RfidFamily>();
    case DEV_MACSHA: return std::make_unique<MacshaFamily>();
    case DEV_BLUEBOX: return std::make_unique<BlueBoxFamily>();
    default: return std::make_unique<DeviceFamily>();
    }
}

int rowDeviceCode(int device, bool isTcp) {
    if (device < 0 || device > kHighestDeviceCode || device == DEV_LIGHTBOX) return kDefaultDeviceCode;
    if (isTcp && device == DEV_WINNING_TIME) return DEV_WINNING_TIME_TCP;
    return device;
}

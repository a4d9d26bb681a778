#pragma once
// DeviceFamily: what one family of devices does beside parsing its bytes (DeviceDecoder,
// device_decoder.h): how its row opens its transport and greets its device, what the poll
// does for it, what the row may send it, the protocol its TCP connections speak and its
// goodbye as the row stops. The transports (device_transport.h) know no family; the row
// (SerialIO) asks its family, made for its device code by makeDeviceFamily, and nothing else
// tests the device code for these steps. A family keeps its own state across the row's life
// (the card reader's field map); a connection makes one for its protocol.
//
// Where the families are: device_families.cpp (the table of codes and the small families),
// serial_families.cpp (the Winning Time box probe, the NK 2000 XC's start-up, the Summit
// library's poll), chatsworth_reader.cpp (the Chatsworth card reader, chatsworth_family.h).

#include <memory>
#include <optional>
#include <string>

class SerialIO;
class TCPThread;

class DeviceFamily {
public:
    virtual ~DeviceFamily() = default;

    // ---- Start-up (init_ext_timer, SerialIO::cominit) ----
    // The row is being made, before its transport opens: what the family fixes of it (the
    // NK 2000 XC's baud rate) or asks first (the J-chip initial character).
    virtual void prepareRow(SerialIO&) {}
    // Rows whose device is reached through its maker's library start here instead of opening
    // a transport: true or false (error set) for such a family, nullopt for the others.
    virtual std::optional<bool> startWithoutTransport(SerialIO&, std::string&) { return std::nullopt; }
    // Opens the row's transport; true when it is open. Serial rows: the serial line with the
    // RTS handshake; TCP rows: a listener for the families whose devices connect in, else one
    // outbound connection to the address the user gives.
    virtual bool openSerial(SerialIO& row);
    virtual bool openTcp(SerialIO& row);
    // Outbound rows: the device's address, asked of the user; nullopt when cancelled.
    virtual std::optional<std::string> askAddress(SerialIO& row, const std::string& eventName);
    // Serial rows: greets the device once the row has started.
    virtual void greet(SerialIO&) {}

    // ---- The poll ----
    // Takes and parses what the row's transport collected; true when data was processed.
    virtual bool poll(SerialIO& row);
    // Serial rows: the poll found nothing (commands the device needs paced).
    virtual void idle(SerialIO&) {}
    // How the serial debug window shows the family's bytes.
    enum class DebugBytes { Text, Hex, HexSwapped };
    virtual DebugBytes debugBytes() const { return DebugBytes::Text; }
    virtual bool hiddenInDebug(unsigned char) const { return false; }
    // False for the data-entry devices, whose bytes store no reads: the read journal skips them.
    virtual bool journalled() const { return true; }
    // A card of the data-entry card reader, decoded by the row's decoder.
    virtual void card(SerialIO&, const char*) {}

    // ---- Output ----
    // True for the chip decoders that take commands on their serial line.
    virtual bool takesChipCommands() const { return false; }

    // ---- TCP connections ----
    // The body of a connection of this family: its protocol (protocols/).
    virtual void runConnection(TCPThread& connection);

    // ---- Stopping ----
    // The row stops, before its transport closes: what the device is told.
    virtual void stopping(SerialIO&) {}
    // The user stopped the row in the External Timers dialog.
    virtual void stoppedByUser(SerialIO&) {}
};

// The family of a device code (a row's, or a connection's).
std::unique_ptr<DeviceFamily> makeDeviceFamily(int device);
// The code a row of the dialog runs with: LightBox and codes outside the table run as the
// default device, a Winning Time box on TCP as its own code.
int rowDeviceCode(int device, bool isTcp);

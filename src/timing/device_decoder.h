#pragma once
// DeviceDecoder: the parsing of one device family's bytes into reads, one object per device
// row, picked for the row's device code as the row starts (makeDeviceDecoder). The poll
// feeds it each block taken from the row's transport; the decoder frames the family's records
// by the family's rule, keeps its part of a record not finished yet and all the state it
// carries from one record to the next, and returns what the bytes hold (DeviceRead). The row
// stores the reads, in order, and sends the device its answers (SerialIO::storeReads), so
// tests and fuzz targets feed a decoder bytes without a row or a transport.
//
// The families: byte-coded records (TimeTech and push-button, Ultrak, Winning Time, NK 2000 XC)
// and the Key Board's keys (byte_formats.cpp), text lines by device code (line_formats.cpp),
// BlueBox frames and ChronoTrack blocks (chip_frames.cpp, which also picks the family). Over
// TCP the connection frames the lines by the family's rule (endsLine) and hands over whole
// lines only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a decoder makes of its bytes, in the order the bytes hold it.
struct DeviceRead {
    enum class Kind {
        Time,          // `time` for event `event`, its select event with `select`; with orEvent the
                       // event itself when it has no select event
        Bib,           // the bib `text` for event `event`, as Time
        Lynx,          // a FinishLynx place: the bib `text` at `time` for event `event`
        ChipText,      // a chip-type line `text` for event `event`, taken the way `route` says
        Reply,         // the bytes `text` that answer the device
        TransferDone,  // the transfer the row asked for has ended
        RowEvent,      // the device set the row's event to `event`
        ChipStatus,    // the decoder's status figure `time` (AMB Elite)
        Card,          // a card of the data-entry card reader, the line `text`
        Key,           // a key of the Key Board, the byte `text`
    };
    // How a chip-type line is taken.
    enum class Route {
        Row,             // stored as the row's read
        Rowless,         // stored as a read without a row, in the row's decoder state
        DataEntry,       // put into the data-entry screen
        DataEntrySaved,  // put into the data-entry screen, and the record saved
        Keyboard,        // the runner's bib typed
    };
    Kind kind = Kind::Time;
    int time = 0;
    int event = 0;
    bool select = false;
    bool orEvent = false;
    std::string text;
    // Chip-type lines: the route; filtered lines pass the repeat filter first; a located line
    // comes with its connection's location and connection name.
    Route route = Route::Row;
    bool filtered = false;
    bool located = false;
    std::string location;
    std::string connectionName;

    bool operator==(const DeviceRead&) const = default;
};

// What a decoder reads of its row: the device code, the row's event (0 for "*", when the
// records name their own), its chip mode, its port, whether the device may set the row's
// event, and for a TCP row the location and connection name of the block's connection.
struct DecoderRow {
    int device = 0;
    int event = 0;
    int chipMode = 0;
    int port = 0;
    bool eventFromTimer = false;
    std::string_view location = {};
    std::string_view connectionName = {};
};

// What a line decoder carries from one line to the next besides the line itself: kept with
// each block in the read journal and put back before a journalled block is parsed again.
struct LineState {
    char psionMode = 0;       // the Psion and bar-code readers' mode
    int readEvent = 0;        // the event the last line named
    int hashRecordValue = 0;  // the first figure of the last AMB Elite status record
};

class DeviceDecoder {
public:
    virtual ~DeviceDecoder() = default;
    // Parses the bytes and appends what they hold to reads. Returns the offset after the last
    // byte at which the decoder held no part of a record, -1 when it never rested.
    virtual int decode(const DecoderRow& row, const char* data, int count, std::vector<DeviceRead>& reads) = 0;
    // True when the decoder holds no part of a record.
    virtual bool resting() const = 0;
    // The row has asked its device for a fresh transfer (NK 2000 XC): what was read so far
    // is forgotten.
    virtual void transferAsked() {}
    // The state kept in the read journal (line decoders), and its putting back.
    virtual LineState lineState() const { return {}; }
    virtual void setLineState(const LineState&) {}
};

// The decoder of a device family: the device code and whether the row is a TCP row.
std::unique_ptr<DeviceDecoder> makeDeviceDecoder(int device, bool isTcp = false);
// The byte-coded families (null for another device code), and the line families (a decoder
// whose lines give nothing for a device code without a line format).
std::unique_ptr<DeviceDecoder> makeByteCodedDecoder(int device);
std::unique_ptr<DeviceDecoder> makeLineDecoder(int device);

// The line framing of the text line families: true for a byte that ends a line of the
// device with this chip mode. The connection of a TCP row frames its lines with it.
bool endsLine(int device, int chipMode, unsigned char byte);

#pragma once
// SerialIO: one device row, a running external timer. Its transport (device_transport.h: a
// serial port, the push buttons, a listener with the connections of its devices, an outbound
// connection, the Winning Time box's listener) hands data over; the poll (on the thread that
// polls the rows, every 200 ms and as soon as data is queued) takes it into readBuffer, and
// the row's decoder parses it. What differs from one device family to the next (opening the
// transport, greeting the device, the idle poll, commands, goodbyes) is asked of the row's
// family (device_family.h); the decoder and the family are picked for the row's device code.
//
// Rows are made by init_ext_timer (device_rows.h) and owned by the device-row list.
//
// Where SerialIO's parts are:
//   serial_io.cpp             construction, teardown of the transport, taking data (read)
//   device_startup.cpp        opening the transport (cominit, open*, the address prompts)
//   serial_poll.cpp           the poll: each block to the row's decoder, and the storing of
//                             what it returns (storeReads)
//   device_families.cpp, serial_families.cpp  the families' greetings, polls and goodbyes
//   serial_journal.cpp        the read journal: each block taken, and the bytes of a read
//                             not finished yet
//   the decoders of the device families (device_decoder.h), picked for the row's device
//   code: line_formats.cpp (text lines), byte_formats.cpp (TimeTech, Ultrak, Winning Time,
//   NK 2000 XC, the Key Board), chip_frames.cpp (BlueBox frames, ChronoTrack blocks)
//   bib_time_reads.cpp        storing bib, time and FinishLynx reads (get_bib, proc_time, lynx)
//   chip_read_processing.cpp  storing chip reads (champchip, logIgnoredChipRead)
//   device_output.cpp         output to the device (write_*, send_chip_command, send_file)
//   winning_time.cpp          the Winning Time box's frames (wt_*)

#include "timing/chip_decoder_state.h"
#include "timing/chip_formats.h"
#include "timing/device_decoder.h"
#include "timing/device_family.h"
#include "timing/device_transport.h"
#include "timing/serial_port.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EventResults;
class ListenThread;
class TCPThread;
class SerialIO;

// A chip-type line on its way to the store, with what is known of where it comes from.
struct ChipLineRead {
    // The line, up to its first NUL as a device's line is read.
    std::string_view text;
    // Its event, row, location and connection (chip_formats.h); the formats may change them.
    ChipLineContext from;
    // The decoder state the line counts in: null takes the row's, or without a row that of the
    // reads without one.
    ChipDecoderState* state = nullptr;
};

inline constexpr int kLineBufferSize = 256;
inline constexpr int kLineLimit = 128;     // longest line the line decoders keep
inline constexpr int kBlockLimit = 60000;  // larger blocks are ignored
inline constexpr int kWtBoxIdCount = 32;
inline constexpr int kWinningTimeCommandPort = 20001;
inline constexpr int kNkTransferBytes = 4096;  // bytes of an NK 2000 XC transfer

// Asks for the J-chip initial character (a Tag Checker row starts).
void askJChipInitial();

class SerialIO {
public:
    SerialIO();
    ~SerialIO();
    SerialIO(const SerialIO&) = delete;
    SerialIO& operator=(const SerialIO&) = delete;

    // ---- Taking data (serial_io.cpp) ----
    // Takes what is waiting into readBuffer (terminated); count 0 when nothing is.
    char* read(int& count, std::string* location = nullptr, std::string* connectionName = nullptr);
    char* read(TakenRead& taken);
    // Takes and parses what is waiting, one block, as the row's family polls; true when data
    // was processed (serial_poll.cpp).
    bool poll();
    // The poll of a row with a transport: one block taken and parsed, or the family's idle
    // step when nothing waits.
    bool pollTransport();
    // True once a second: paces the row's "9" command (serial J-chip readers) and its polls of
    // Winning Time boxes.
    bool commandDue();
    // The row's decoder, picked for its device code as the row starts (cominit), or when it
    // first parses; again when the code changes.
    DeviceDecoder& decoder();
    // For rows whose connections queue lines: takes and parses one more block, from the next
    // connection with lines in turn; false when nothing waits.
    bool pollMore();
    // ---- The read journal (serial_journal.cpp) ----
    // False for the data-entry devices (Key Board, Chatsworth), whose bytes store no reads.
    bool journalled() const;
    // The bytes taken but not finished into a read (a line still arriving), as a journal
    // block with the row's state; nothing when there are none.
    std::optional<std::string> unfinishedJournalBlock() const;
    // ---- Start-up (device_startup.cpp) ----
    // Opens the transport, as the row's family does it; true when it is open.
    bool cominit();
    // The steps the families open their transports with: true when it is open.
    bool openSerialLine(bool rtsHandshake);
    bool openPushButtons();
    bool openListener();
    bool openOutbound(const std::string& address);
    bool openWinningTimeTcp(const std::string& eventName);
    // The prompts: the event they name, the host address (the saved one offered) and the
    // Macsha reader's address from its One4All id; nullopt when cancelled.
    std::string promptEventName() const;
    std::optional<std::string> askHostAddress(const std::string& eventName, int hostPort);
    std::optional<std::string> askMacshaAddress(const std::string& eventName);
    // The row's family, made for its device code as the row starts, again when it changes.
    DeviceFamily& family() const;
    // The listener of a row whose devices connect in, the outbound connection of a row that
    // connects out; null otherwise.
    ListenThread* listener() const { return transport ? transport->listener() : nullptr; }
    TCPThread* outbound() const { return transport ? transport->outbound() : nullptr; }
    // Parses bytes as the poll parses a block that has just arrived from the device.
    void processBytes(const char* data, int count, const TakenRead& taken = {});
    // The row as a question names it: "device number 1 (Open Interface, TCP port 10001)".
    std::string describe() const;

    // ---- Output to the device (device_output.cpp, winning_time.cpp) ----
    bool write_byte(unsigned char byte);
    bool write_string(const char* text);
    bool write_bytes(const char* data, int n);
    // For chip-decoder rows: the command character by character, its check digits (when it
    // has more than one character and checkDigits is set), then CR. Always false.
    bool send_chip_command(const char* command, bool checkDigits = true);
    void send_file(const std::string& fileName);
    void wt_ack(int boxIndex);
    void wt_nak(int boxIndex);
    void wt_poll(int boxIndex);
    void wt_resend();
    void wt_set_clock();
    static unsigned char wt_checksum(const char* frameText);
    static int wt_boxIndex(const char* id);

    // ---- Storing reads (bib_time_reads.cpp, chip_read_processing.cpp) ----
    // A bib line's place and a FinishLynx place: stored with their runner in the order they
    // came, or held while their runner cannot be looked up (place_reads.h). get_bib: 1 when
    // there is no such event (or select event), else 0; lynx: false without the event.
    int get_bib(const char* bib, int eventNumber, bool select);
    int proc_time(int time, int eventNumber, bool select);
    bool lynx(const char* bib, int time, int eventNumber);
    // How a question or the log names the device the row's reads come from.
    std::string readSource();
    // The back end of every chip-type read; always false.
    static bool champchip(const ChipLineRead& line);
    static void logIgnoredChipRead(const char* bib, const char* chip, const char* location, const char* reason,
                                   const char* raw);
    // Stores what the row's decoder returned, in order, and sends the device its answers;
    // connection is the TCP connection that delivered the bytes, if any. While the reads are
    // held (device_rows.h) a read is counted and not stored; the answers go all the same.
    void storeReads(const std::vector<DeviceRead>& reads, TCPThread* connection = nullptr);
    // The state of the row's line decoder that the read journal keeps, and its putting back.
    LineState lineState() const;
    void setLineState(const LineState& state);

    // ---- Row record ----
    unsigned char isTcp = 0;
    unsigned char adjustDay = 0;
    int wtBoxes[kWtBoxIdCount] = {};
    int wtBoxCount = 0;
    double clockOffset = 0;
    int port = 1;
    int row = 0;
    int baud = 9600;
    int device = 9;
    int chipMode = 0;
    int event = 0;
    unsigned char stripParity = 1;
    unsigned char eventFromTimer = 0;
    char psionMode = 0;  // the mode a Psion row starts in ('B' for a bar-code reader)
    // How the row's bytes come and go, once it is open (null for the Summit timers).
    std::unique_ptr<DeviceTransport> transport;
    std::string hostAddress;
    int readBufferSize = kReadBufferSize;
    std::unique_ptr<char[]> readBuffer;

    // The chip read formats' and processing's state of this row.
    ChipDecoderState chipDecoder;

private:
    // The host address the user gave, kept for the dialog line.
    void keepHostAddress(const std::string& address);

    // Parsing (serial_poll.cpp).
    void processBlock(int count, const TakenRead& taken);
    void storeChipText(const DeviceRead& read, unsigned char& negativeTime);
    // True (counted) for a read of a journalled row while the reads are held.
    bool heldBack(const DeviceRead& read);
    static void noteHeldRead();
    // The read journal (serial_journal.cpp): appends a block taken for the poll to the journal,
    // then parses it with the clocks of the moment it was taken; true when the decoder of the
    // row's device holds no part of a read; keeps the bytes after `restAt` (or all of them
    // when the decoder never rested) as the unfinished ones.
    void processTaken(const TakenRead& taken);
    bool atRest() const;
    void keepUnfinished(const char* data, int count, int restAt);

    mutable std::unique_ptr<DeviceFamily> family_;
    mutable int familyDevice_ = -1;
    std::unique_ptr<DeviceDecoder> decoder_;
    std::vector<DeviceRead> decodedReads_;  // the reads of the block being stored
    int decoderDevice_ = -1;
    bool decoderTcp_ = false;
    int64_t lastCommandTick_ = 0;
    std::string unfinished_;  // bytes since the decoder last rested
};

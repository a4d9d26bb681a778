#pragma once
// DeviceDecoder: the parsing of one device family's bytes into reads, one object per device
// row, picked for the row's device code when it first parses (makeDeviceDecoder). The poll
// feeds it each block taken from the row's transport; the decoder frames the family's records
// by the family's rule and keeps its part of a record not finished yet.
//
// The byte-coded families (TimeTech and push-button records, Ultrak records, Winning Time
// frames, NK 2000 XC transfers; byte_formats.cpp) are ByteDecoders: they own all their state,
// take bytes and return what the bytes hold (DeviceRead), which the row stores; tests and
// fuzz targets feed them bytes without a row. The other families still store through their
// row: text lines (the line formats by device code, line_formats.cpp), BlueBox frames,
// ChronoTrack blocks of whole lines (TCP) and Key Board keys; a row is fed bytes without a
// transport with SerialIO::processBytes.

#include <memory>
#include <string>
#include <vector>

class SerialIO;
struct TakenRead;

class DeviceDecoder {
public:
    virtual ~DeviceDecoder() = default;
    // Parses a block (terminated; the decoder may change it). Returns the offset after the
    // last byte at which the decoder held no part of a record, -1 when it never rested.
    virtual int feed(SerialIO& row, char* data, int count, const TakenRead& taken) = 0;
    // True when the decoder holds no part of a record.
    virtual bool atRest(const SerialIO& row) const = 0;
    // The row has asked its device for a fresh transfer (NK 2000 XC): what was read so far
    // is forgotten.
    virtual void transferAsked() {}
};

// The decoder of a device family: the device code and whether the row is a TCP row.
std::unique_ptr<DeviceDecoder> makeDeviceDecoder(int device, bool isTcp);

// What a ByteDecoder makes of its bytes, in the order the bytes hold it.
struct DeviceRead {
    enum class Kind {
        Time,          // `time` for event `event`, its select event with `select`
        Bib,           // the bib `text` for event `event`, its select event with `select`; with
                       // orEvent the event itself when it has no select event
        ChipText,      // a chip read in the ChampionChip text form (`text`) for event `event`
        Reply,         // the bytes `text` that answer the device
        TransferDone,  // the transfer the row asked for has ended
    };
    Kind kind = Kind::Time;
    int time = 0;
    int event = 0;
    bool select = false;
    bool orEvent = false;
    std::string text;

    bool operator==(const DeviceRead&) const = default;
};

// What a ByteDecoder reads of its row: the device code, the row's event (0 for "*", when the
// records name their own) and its chip mode.
struct DecoderRow {
    int device = 0;
    int event = 0;
    int chipMode = 0;
};

// A decoder that owns all its family's state: bytes in, reads out.
class ByteDecoder : public DeviceDecoder {
public:
    // Parses the bytes and appends what they hold to reads. Returns the offset after the last
    // byte at which the decoder held no part of a record, -1 when it never rested.
    virtual int decode(const DecoderRow& row, const char* data, int count, std::vector<DeviceRead>& reads) = 0;
    // True when the decoder holds no part of a record.
    virtual bool resting() const = 0;

    // The row's block: decoded, and what it holds stored by the row.
    int feed(SerialIO& row, char* data, int count, const TakenRead& taken) final;
    bool atRest(const SerialIO&) const final { return resting(); }
};

// The ByteDecoder of a byte-coded family; null for the families that store through their row.
std::unique_ptr<ByteDecoder> makeByteDecoder(int device);

#pragma once
// DeviceDecoder: the parsing of one device family's bytes into reads, one object per device
// row, picked for the row's device code when it first parses (makeDeviceDecoder). The poll
// feeds it each block taken from the row's transport; the decoder frames the family's records
// by the family's rule, keeps its part of a record not finished yet, and stores the reads
// through its row. Tests and fuzz targets feed a row bytes without a transport
// (SerialIO::processBytes).
//
// The families: text lines (the line formats by device code, line_formats.cpp), BlueBox
// frames, ChronoTrack blocks of whole lines (TCP), TimeTech and push-button records, Ultrak
// records, Winning Time frames, NK 2000 XC transfers and Key Board keys (byte_formats.cpp).

#include <memory>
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

// The Ultrak record being read: its type (-1 between records), length and bytes so far.
struct UltrakRecord {
    int type = -1;
    int length = 0;
    int position = 0;
    unsigned char bytes[9] = {};
};

// An NK 2000 XC transfer: its bytes so far (a transfer has kNkTransferBytes), the times of
// each record, and whether the row asked for it (a wait box is open until it ends).
struct Nk2000Transfer {
    int byteCount = 0;
    unsigned char group[4] = {};
    std::vector<std::vector<int>> records;
    bool asked = false;
};

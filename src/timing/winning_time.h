#pragma once
// Winning Time boxes: their ids, the frames the program sends them and the text form of a
// chip record they deliver.

#include <cstdint>
#include <string>

// Control characters of the frames.
inline constexpr unsigned char kSOH = 0x01, kSTX = 0x02, kETX = 0x03, kEOT = 0x04, kENQ = 0x05, kACK = 0x06,
                               kNAK = 0x15;

inline constexpr int kWtChipRecordSize = 16;
inline constexpr int kWtChipTextLength = 39;

// The id of box index 0..31: "A1".."A9", "B0".."B9", "C0".."C9", "D0".."D2".
const char* wtBoxIdText(int index);

// The frame text between STX and ETX of the resend request and of the set-clock command
// (weekday 0 Sunday .. 6 Saturday).
std::string wtResendText(const char* boxId);
std::string wtSetClockText(const char* boxId, int weekday, int day, int month, int year, int hour, int minute,
                           int second);
// A whole command frame: STX, text, ETX, check byte.
std::string wtFrame(const std::string& text);
// A control frame to box index 0..31: SOH, the box id, the code (ACK, NAK or ENQ).
std::string wtControlFrame(int boxIndex, unsigned char code);

// The text form of a 16-byte chip record: a double quote, the box id, "????", the time
// "hh:mm:ss.t", the two status bytes in hex, a blank, the eight chip bytes in hex, a double
// quote. out holds at least 40 bytes.
void formatWtChipRecord(const unsigned char* record, char* out);

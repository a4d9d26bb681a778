#pragma once
// The Chatsworth card reader: greeted as its row starts, when it also reads the race's
// "CHATSWOR.FLD" (the data-entry field of each card value, and the reader's options); each
// card then fills those fields of the data-entry screen (chatsworth_reader.cpp).

#include "timing/device_family.h"

#include <array>

inline constexpr int kChatsworthFields = 10;

class ChatsworthFamily : public DeviceFamily {
public:
    ChatsworthFamily() { fieldMap.fill(-1); }
    void greet(SerialIO& row) override;
    void card(SerialIO& row, const char* line) override;
    bool journalled() const override { return false; }

    // Data-entry fields filled by the card reader, by field number; -1 for none.
    std::array<int, kChatsworthFields> fieldMap;
    // "LP2367": each card's record is saved; "F10": the cards are in the reader's first layout.
    bool hasLp2367 = false;
    bool hasF10 = false;
};

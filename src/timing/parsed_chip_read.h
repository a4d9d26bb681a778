#pragma once
// ChipRead: one chip-type read as the chip read formats parse it and the chip read processing
// stores it.

#include <string>

inline constexpr size_t kChipTextLength = 23;

struct ChipRead {
    std::string chip;      // chip code; empty when the form carries none (at most 23 characters)
    std::string bib;       // bib number as text (at most 23 characters)
    int time = 0;          // time of day or race time in hundredths
    std::string location;  // the read's timing point; empty for none
    bool hasLocation = false;
    int mat = 0;           // mat, box or antenna (0 none)
    int reader = 0;        // reader, compared with an event's ear (0 none)
    int lap = 0;           // lap or round (0 none)
    int group = 0;         // group, compared with an event's group id (0 none)
    bool bibRead = false;  // look the runner up by bib
    bool useEventList = true;

    void setChip(std::string_view text) { chip.assign(text.substr(0, kChipTextLength)); }
    void setBib(std::string_view text) { bib.assign(text.substr(0, kChipTextLength)); }
};

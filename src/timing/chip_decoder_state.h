#pragma once
// What the chip read formats and the chip read processing keep from one line to the next of
// a device row. Every row has its own; the reads that come without a row (chip files) share
// one of their own.

#include "timing/held_reads.h"

#include <string>

struct ChipDecoderState {
    // The ChampionChip sequence number of the row's last line (resend requests).
    int lastChampionChipSequence = 0;
    // Reads of an unknown event since the row last warned about them.
    int unknownEventReads = 0;
    // The row's reads that wait for the user's answer to a question.
    HeldReads held;
    // How a question names the device the reads come from (a row without a row record).
    std::string source;
};

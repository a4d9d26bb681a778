#pragma once
// What the chip read formats and the chip read processing keep from one line to the next of
// a device row. Every row has its own; the reads that come without a row (chip files) share
// one of their own.

struct ChipDecoderState {
    // The ChampionChip sequence number of the row's last line (resend requests).
    int lastChampionChipSequence = 0;
    // Reads of an unknown event since the row last warned about them.
    int unknownEventReads = 0;
};

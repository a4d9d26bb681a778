#pragma once
// Where chip reads go beyond their formats: the chip read mode set from the main window's
// menu, the runner look-ups by bib and chip, the repeat filter of serial chip lines, and the
// two modes that feed the data-entry screen or the keyboard instead of the results.
// The mode and the look-ups are in chip_read_processing.cpp; the repeat filter, the typing
// and the data-entry screen in bib_time_reads.cpp.

#include <atomic>
#include <string>

// 0 to results, 3 insert chip (manual save), 4 insert chip (auto save), 5 chip to keyboard,
// 6 chip to keyboard and to results.
enum ChipReadMode {
    CHIP_TO_RESULTS = 0,
    CHIP_INSERT_MANUAL = 3,
    CHIP_INSERT_AUTO = 4,
    CHIP_TO_KEYBOARD = 5,
    CHIP_TO_KEYBOARD_AND_RESULTS = 6
};
extern std::atomic<int> chipReadMode;

// Record of a bib or chip number in the first CHIP FIELDS search areas (the bib area first);
// -1 when none holds it, kLookupFailed (runner_keys.h) when the records could not be searched.
int find_chip_record(const std::string& number);
// Record of a chip code in the chip search areas after the bib's. When none holds it: a new
// runner with "Not found added" (-1 when it cannot be added), else 0; -1 without chip fields;
// kLookupFailed, and no runner added, when the records could not be searched.
// "Show missing chips" asks its callers first (the chip read processing without waiting).
int find_chip_in_chip_fields(const std::string& chip);
// The search alone: -1 when no chip area holds the code (or there are no chip fields),
// kLookupFailed when the records could not be searched.
int chipFieldsRecord(const std::string& chip);
// The record of a chip nobody holds: a new runner with "Not found added" (-1 when it cannot
// be added), else 0.
int recordForMissingChip(const std::string& chip);

// The reads that wait for the user's answer (held_reads.h). The poll stores those of each row,
// and of the reads without a row, once the answer is in.
struct ChipDecoderState;
void releaseHeldReads(ChipDecoderState& decoder);
// The state of the reads that come without a row.
ChipDecoderState& rowlessDecoder();
// A row that stops leaves its waiting reads to the reads without a row.
void keepHeldReads(ChipDecoderState& from);

// True when the same chip text came within the last 10 seconds. A new text of 26 characters
// or more is cut to 7; a shorter one goes through the chip-code converter when it is loaded.
bool is_repeated_chip_read(std::string& text);
// The same at a given time in seconds of the tick count.
bool isRepeatedChipReadAt(std::string& text, long long nowSeconds);
// Types the bib of the chip's runner into the focused window.
void type_chip_bib(const std::string& chip);
// Types the key of record `index` in the first search area, then Enter, into the focused window.
void typeSearchKey(int index);
// Puts the text into the data-entry screen's field after its first search field; saves the
// record with save set. prefix puts the J-chip initial character in front.
void stuff_search_field(const std::string& text, bool save, bool prefix);

// Resets the repeat filter (tests, and once journalled reads were put back with their own clocks).
void resetRepeatFilter();

#pragma once
// The lines typed in the results editor: split into a search, a place jump, a block command
// ("@" word) or an entry, and what a block command asks of the event.

#include "racedb/results_store_interface.h"

#include <string>
#include <string_view>
#include <vector>

// What typed lines and cell edits change.
inline constexpr int kEditNone = 0;
inline constexpr int kEditBibs = 1;
inline constexpr int kEditTimes = 2;
inline constexpr int kEditBoth = 3;
inline constexpr int kEditNeither = 4;

inline constexpr size_t kEditorLineLimit = 63;   // characters of a typed line
inline constexpr size_t kEditorTokenLimit = 19;  // characters of one token

bool editsBibs(int mode);
bool editsTimes(int mode);

struct EditorLine {
    enum class Kind { Empty, Search, Place, Block, Entry };
    Kind kind = Kind::Empty;
    int searchField = 0;              // Search: 1 for "/", 2 for "//", ...
    std::string text;                 // Search: the text after the slashes
    int place = 0;                    // Place: 0 when no number follows "#"
    std::string word;                 // Block: the command word with its "@"
    std::string token;                // Block: the second token
    int a = 0, b = 0;                 // Block: the numbers after it, 0 when absent
    std::vector<std::string> tokens;  // Entry: up to four tokens, ":" counted as a blank
};

// Splits a typed line (cut to kEditorLineLimit, trailing blanks removed).
EditorLine splitEditorLine(std::string_view line);

// The leading whole number of a text (sign allowed), clamped to int; 0 when there is none.
int leadingNumber(std::string_view text);

// What a Block line asks: a block change of the event, an unknown command, or @MOVE with
// places that make no move.
enum class BlockOutcome { Done, UnknownCommand, BadMoveSyntax };
struct BlockLine {
    BlockOutcome outcome = BlockOutcome::Done;
    // Done: the change, its numbers as typed and the lists of the mode (the event bounds them
    // by its counts as it makes it, and checks what the timer saw: the caller fills that in).
    ResultsStore::BlockChange change;
};
BlockLine blockLineOf(const EditorLine& line, int mode);

// The time of an entry's tokens, the last token the seconds with fraction, the one before the
// minutes, the one before that the hours; parts not given are those of the previous time.
// firstTimeToken is 1 when the first token is the bib. Returns the time in hundredths, -1
// when nothing was given (the previous time stays), or -2 for seconds above 59 or a time
// beyond the range of times.
int entryTime(const std::vector<std::string>& tokens, size_t firstTimeToken, int previousTime);

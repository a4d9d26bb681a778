#pragma once
// The chip read formats: every chip-type line (chip decoders, finish-line systems, the open
// interface, ChronoTrack, chip result files) is recognised by an ordered list of rules; the
// first rule whose test matches decides whether the line is a read, is dropped, is a gun
// time (appended to guntime.ini) or makes the decoder resend. Also the race's location
// mapping file events_mapping.ini and the tokenisers of the formats.

#include "core/ui_host.h"
#include "timing/parsed_chip_read.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Dictionary;
class EventResults;
class SerialIO;

enum class ChipLineKind {
    Read,        // fills the ChipRead
    Dropped,     // not a read (protocol chatter, a gun time, a resend request)
    Unreadable,  // a form's fields cannot be read, or it names no runner
};

struct ChipParse {
    ChipLineKind kind = ChipLineKind::Dropped;
    bool bibRoute = false;  // look the runner up by bib
    const char* why = "";   // for an unreadable line
};

// Everything the formats read besides the line; the rules may change event, eventNumber and
// *location.
struct ChipLineContext {
    // The event it is for (or its number).
    EventResults* event = nullptr;
    int eventNumber = 0;
    // The row that read it; null for a read without a row (a connection's queue, a file).
    SerialIO* row = nullptr;
    // The location its connection gave; null when none was given.
    std::string* location = nullptr;
    const char* connectionId = nullptr;
    // Where the invalid-time box is noted as shown, for the connection that delivered it.
    unsigned char* negativeTime = nullptr;
};

// Parses one line; the text may be changed ("@SPTIME" becomes "#SPTIME").
ChipParse parseChipLine(std::string& text, ChipLineContext& context, ChipRead& read);

// Tokens of a text separated by a separator of one or more characters: a text without the
// separator is one token when it is not empty; a token ended by a separator is followed by
// another (maybe empty) one.
class Tokens {
public:
    Tokens(std::string_view text, std::string_view separator)
        : rest_(text), separator_(separator), more_(!text.empty()) {}
    std::optional<std::string_view> next();

private:
    std::string_view rest_;
    std::string_view separator_;
    bool more_;
};

// A read "xxxx;ccccccc;hh:mm:ss.ff" whose part from the first ';' is exactly 22 characters
// with ';' again at its offsets 8 and 20: the offset of the chip behind the first ';'.
std::optional<size_t> splitSemicolonChipRead(std::string_view text);

// The location-to-event mapping of the open race, loaded from events_mapping.ini when the race
// opens (askNow: in a box, before any device starts, so that no read waits for the answer and
// no key meant for a form answers it) or on first use; null without a race folder. Loaded on
// first use, a file that is not empty is loaded at once and the user is asked, without
// waiting, whether to keep it: until the answer is in, eventsMappingQuestion gives the open
// question (the location look-ups wait for it; gun times use the file as it is). Any answer
// but Yes empties the file and the mapping.
Dictionary* eventsMapping();
// With askAtOpen (the race opens, its devices not started yet) the question is put to it first;
// where it gives no answer, or without it, the question waits for the user without holding
// anything but the location look-ups.
void loadEventsMapping(const std::function<std::optional<bool>(const std::string& asked)>& askAtOpen = nullptr);
std::shared_ptr<ui::AnswerSlot> eventsMappingQuestion();
// Forgets the loaded mapping (a race closes).
void resetEventsMapping();
// True once the mapping was loaded; the keys of the pairs of the file as it was loaded.
bool eventsMappingLoaded();
const std::vector<std::string>& eventsMappingFileKeys();

// Appends a gun-time line to guntime.ini of the race folder.
void writeGunTimeLine(const std::string& line);

// Days between the race date and a date (year, month, day): 0 to 6, else 0; 0 without a
// race date.
int dayOffsetFromRaceDate(int year, int month, int day);
// The row's day offset: today against the race date, for a row with "Adjust Day" on.
int rowDayOffset(const SerialIO* row);

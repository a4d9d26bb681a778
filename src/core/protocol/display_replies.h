#pragma once
// The listing displays a run on the server hands to the workstation, as the workstation reads
// them: the announcer ("Announce") and the live-results board ("LiveResultsEx"), each with its
// settings and its output fields (server/display_messages.cpp writes them). Fields come as
// numbers and names only; the workstation finds the database fields and events they name.
// A message of the wrong shape, or with a width, scroll setting or logo name out of bounds,
// is refused whole.

#include <array>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace protocol {

// Widths of a display column at most.
inline constexpr int kDisplayWidthLimit = 1000;

// One output field of the announcer.
struct AnnouncerWireField {
    int dataField = 0, placeField = 0, lapsLeftField = 0;  // 0: none
    int width = 0, timeWidth = 0, rightJustify = 0, place = 0;
    double paceDistance = 0;
    // netTime, timeFormat, place width * 100 + place colour, division place width, text case,
    // constant, subtract and add times, laps, min and max laps, colour, division place, laps,
    // laps left and laps completed colours, laps left and laps completed widths, computed
    // kind, plus.
    std::array<int, 20> values{};
    double rateDistance = 0;
    std::string logo, header, event, operandEvent;
};

struct AnnouncerMessage {
    int flags = 0;
    // Records per page, laps left, update seconds, background, last lap, average lap and
    // fastest lap colours.
    std::array<int, 7> settings{};
    int showLastLap = 0, showFastestLap = 0, showAverageLap = 0, useLastRead = 0;
    std::string event, message;
    std::vector<AnnouncerWireField> fields;
};

// One output field of the board: a database field, an event column, a second event.
struct BoardWireField {
    int dataField = 0;  // 0: none
    int width = 0;
    std::string header;
    std::string event;  // empty: no event column
    std::string eventHeader;
    double paceDistance = 0;
    std::string paceHeader;
    double rateDistance = 0;
    std::string rateHeader;
    int constantTime = 0, timeWidth = 0, plus = 0, timeFormat = 0, computedKind = 0;
    std::string operandEvent;  // empty: none
    int operandPlus = 0;
};

struct BoardMessage {
    int scrollSize = 0;
    double scrollSpeed = 0;
    int scrollDelay = 0;
    bool fullScreen = false;
    bool window = false;
    std::string logo;  // a bare file name, or empty
    std::string message;
    int fontSize = 0;
    std::vector<BoardWireField> fields;
};

// The fields after the message's word (ListingMessage::fields).
std::optional<AnnouncerMessage> parseAnnounceMessage(const std::vector<std::string>& fields);
std::optional<BoardMessage> parseLiveResultsMessage(const std::vector<std::string>& fields);

// The board's selection after "ACK": a 4-byte count, then one byte per record. nullopt for a
// count that is negative or over the limit.
std::optional<int> boardSelectionCount(std::string_view first4);
inline constexpr int kBoardSelectionLimit = 1 << 24;

}  // namespace protocol

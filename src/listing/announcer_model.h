#pragma once
// The announcer's display as the engine keeps it: its own copies of a listing's output fields
// and settings, the announcements (oldest first), the look-up of a typed or followed bib and
// the blocks of runners' data that the window paints. Blocks are kept until a results store
// of the race changes, so a repaint does not read the data file. UI thread.

#include "listing/display_hand_offs.h"
#include "listing/listing_def.h"
#include "listing/prt_ctl.h"

#include <deque>
#include <map>
#include <string>
#include <optional>
#include <vector>

class EventResults;
class RecordEngine;

inline constexpr int kAnnounceWanted = 0x01;
inline constexpr int kAnnounceLabelled = 0x02;
inline constexpr int kAnnounceFullScreen = 0x04;
inline constexpr int kAnnounceCheckChip = 0x08;
inline constexpr int kAnnounceFixedColumns = 0x10;
inline constexpr int kAnnounceHeadings = 0x20;
inline constexpr int kAnnounceKeypad = 0x40;

// History entries besides record numbers.
inline constexpr int kAnnounceNotFound = -1;
inline constexpr int kAnnounceEmpty = -2;
inline constexpr int kAnnouncerMaxBlocks = 31;
inline constexpr int kAnnounceEntryLength = 31;
inline constexpr const char* kNumberNotFoundText = "Number not found!!!!!!";

// One display item of a block.
struct AnnouncerItem {
    int colour = 0;
    bool hasLine = false;
    std::string line;
    int length = 0;
    bool rightJustify = false;
    std::string message;
    bool operator==(const AnnouncerItem&) const = default;
};

struct AnnouncerBlock {
    std::vector<AnnouncerItem> items;
    std::string text;  // plain text for a label, a text message or an e-mail
};

// One column heading of the heading row.
struct AnnouncerHeading {
    std::string text;
    int width = 0;
    int colour = 0;
};

class AnnouncerModel {
public:
    AnnouncerModel(const AnnouncerHandOff& handOff, RecordEngine& database);

    int flags() const { return flags_; }
    bool has(int flag) const { return (flags_ & flag) != 0; }
    const AnnouncerSettings& settings() const { return settings_; }
    const std::vector<std::string>& headerLines() const { return headerLines_; }
    const std::string& eventName() const { return eventName_; }
    int textColour() const { return textColour_; }
    // The display font: "Arial" and 16 points unless the listing set them.
    const std::string& fontName() const { return fontName_; }
    int fontSize() const { return fontSize_; }

    // The announcements, oldest first: record numbers, kAnnounceNotFound or kAnnounceEmpty.
    const std::deque<int>& history() const { return history_; }
    int capacity() const { return capacity_; }

    // Looks the number up (blanks at the end ignored, cut to the bib's key width) and records
    // the result; returns it. A number not found beeps. A runner found is also handed to the
    // label printer, text messages and e-mail when the listing asks for them.
    int lookUp(std::string entry);

    // The event followed, null when none (or its name matched no event).
    EventResults* followedEvent() const { return followed_; }
    // One tick of the once-a-second follow timer; true when the window should repaint.
    bool followTick();

    // The block of a record from the cache, built when missing.
    const AnnouncerBlock& block(int record);
    // Builds a record's block from the database and the events.
    AnnouncerBlock prepare(int record);
    // Empties the block cache when a results store of the race changed since the last call
    // (its counts, finish order or times); true when it did. The window asks once a second.
    bool refreshIfChanged();
    // How many blocks were built so far.
    int blocksBuilt() const { return blocksBuilt_; }

    // The row of column headings.
    std::vector<AnnouncerHeading> headings() const;

private:
    void handOff(int record);
    std::string fieldValue(const ListingField& f, int record) const;
    // Null when a copy of an event's results did not come.
    std::optional<std::vector<int>> resultsSignature() const;

    RecordEngine& db_;
    PrtCtl prt_;
    std::vector<ListingField> fields_;
    int flags_ = 0;
    AnnouncerSettings settings_;
    std::string eventName_;
    std::vector<std::string> headerLines_;
    std::string fontName_ = "Arial";
    int fontSize_ = 16;
    int textColour_ = 7;
    int capacity_ = 1;
    std::deque<int> history_;
    EventResults* followed_ = nullptr;
    int lastFinisherCount_ = -1;
    int ticks_ = 0;
    EventResults* currentEvent_ = nullptr;
    std::map<int, AnnouncerBlock> blocks_;
    std::vector<int> signature_;
    int blocksBuilt_ = 0;
};

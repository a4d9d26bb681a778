#pragma once
// The live-results board as the engine keeps it: its own copies of a listing's output fields
// and selection, the board's results store derived from the events, the lines (finishers in
// finish order that the listing selected), the roll and reload cycle of its timer, paging,
// the highlighted line, the bib search, and the cache of rendered lines. The window only
// draws what this gives it. UI thread.

#include "listing/display_hand_offs.h"
#include "listing/listing_def.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class EventResults;
class RecordEngine;

// One rendered line of the board.
struct BoardLine {
    int place = 0;  // line number from 1
    int record = 0;
    int time = 0;  // the line's time in the board's results store when rendered
    std::string text;
};

// One column heading: its text, first screen column and whether it has a shadow.
struct BoardHeading {
    std::string text;
    int column = 0;
    bool shadow = false;
};

class LiveBoardModel {
public:
    static constexpr int kFirstTickMs = 100;
    static constexpr int kNotFoundMs = 2000;

    LiveBoardModel(const LiveResultsHandOff& handOff, RecordEngine& database);
    ~LiveBoardModel();
    LiveBoardModel(const LiveBoardModel&) = delete;
    LiveBoardModel& operator=(const LiveBoardModel&) = delete;

    // What a timer tick asks of the window.
    struct Tick {
        bool draw = false;
        int nextMs = 0;  // the timer's next interval
    };
    Tick tick();

    // Settles the highlight and the first line for a frame of that many rows (building the
    // lines on the first frame); call before drawing.
    void settle(int visibleRows);

    // Paging commands; each returns whether a frame is drawn.
    void pageDown() { currentLine_ += pageStep_; }
    void pageUp() { currentLine_ -= pageStep_; }
    void up() { --currentLine_; }
    void down() { ++currentLine_; }
    void home() { currentLine_ = 0; }
    void end() { currentLine_ = totalLines_; }
    bool wheel(int delta);
    void scrollTo(int position) { currentLine_ = position; }

    // The bib search: true when the entry was empty or the runner is on the board (the
    // highlight moves to it); false leaves "Not found" in `entry`.
    bool search(std::string& entry);

    // The rendered line of line number n (from 1), from the cache when its record and time are
    // unchanged; null beyond the lines or for a record beyond the database.
    const BoardLine* line(int n);

    std::vector<BoardHeading> headings() const;
    // The place word of the heading band for a language (its bytes in the language's code page).
    static std::string placeWord(int language);
    static std::string placeNumber(int number);

    int lineCount() const { return lineCount_; }
    int lineWidth() const { return lineWidth_; }
    int currentLine() const { return currentLine_; }
    int topLine() const { return topLine_; }
    int cursorRow() const { return cursorRow_; }
    int visibleRows() const { return visibleRows_; }
    int pageStep() const { return pageStep_; }
    int totalLines() const { return totalLines_; }
    int recordOfLine(int n) const;
    int msPerLine() const { return msPerLine_; }
    int scrollDelayMs() const { return scrollDelayMs_; }
    const std::string& footer() const { return footer_; }
    const std::string& logoFile() const { return logoFile_; }
    // The board font's character height in pixels: the listing's FONT SIZE, or 6 when it set none.
    int fontSize() const { return fontSize_; }
    // True when the listing set no FONT SIZE: the window then sizes the font to fill itself.
    bool fitsFont() const { return fitsFont_; }
    bool fullScreen() const { return fullScreen_; }
    // How many lines were rendered and how many reloads ran (for tests and benchmarks).
    int linesRendered() const { return linesRendered_; }
    int reloads() const { return reloads_; }
    // The per-record time of output field k (0 when none).
    int fieldTime(size_t k, int record) const;

    // Rebuilds the results store, the lines and the per-record times (a reload).
    void reload();

private:
    void refreshResults();
    // The reload's copy of an event's results (null when it did not come).
    EventResults* snapshotOf(EventResults* e);
    void buildLines();
    std::string renderText(int record);

    RecordEngine& db_;
    std::vector<ListingField> fields_;
    std::vector<std::vector<int>> times_;  // per output field, per record
    std::vector<uint8_t> selected_;
    bool fullScreen_ = false;
    bool fromTop_ = false;
    int scrollSize_ = 0;
    int msPerLine_ = 0;
    int scrollDelayMs_ = 0;
    int fontSize_ = 6;
    bool fitsFont_ = false;
    std::string logoFile_;
    std::string footer_;
    EventResults* event_ = nullptr;
    EventResults* second_ = nullptr;
    bool combine_ = false;
    bool plus_ = false;
    std::unique_ptr<EventResults> results_;
    // The record count of the last reload: it sizes the per-record times and bounds the lines.
    int records_ = 0;
    // The copies of the events a reload reads, by event.
    std::map<EventResults*, EventResults*> snapshots_;
    std::vector<std::unique_ptr<EventResults>> ownedSnapshots_;
    std::vector<int> lineRecords_;  // element 0: the count
    std::vector<int> lineTimes_;
    std::map<int, BoardLine> cache_;  // by line number
    int lineCount_ = -1;
    int lineWidth_ = 0;
    bool firstTick_ = true;
    int currentLine_ = 0;
    int topLine_ = 0;
    int totalLines_ = 0;
    int visibleRows_ = 0;
    int pageStep_ = 0;
    int cursorRow_ = -1;
    int linesRendered_ = 0;
    int reloads_ = 0;
};

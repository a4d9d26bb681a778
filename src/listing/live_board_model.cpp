// The live-results board's results, lines, roll and reload cycle, paging and bib search.

#include "listing/live_board_model.h"

#include "core/event_log.h"
#include "core/fixed_text.h"
#include "core/function_name.h"
#include "core/settings.h"
#include "core/sounds.h"
#include "core/time_formats.h"
#include "listing/display_read_failure.h"
#include "racedb/event_results.h"
#include "racedb/field_def.h"
#include "racedb/race_events.h"
#include "racedb/record_engine.h"
#include "racedb/record_search.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

namespace {

// These widths enter the line width, renderText and headings alike; the three must advance by the
// same amounts or headings and values drift apart.
constexpr int kPaceColumns = 6;
constexpr int kRateColumns = 5;
// Screen column of the first column; line text index i is drawn at column 6 + i.
constexpr int kFirstColumn = 7;

bool isTimeColumn(const ListingField& f) { return f.event || f.computedKind != 0; }

// A failed count gives 0, and line then returns nothing for any line until a reload succeeds in
// counting.
int recordCount() {
    int records = 0, live = 0;
    return recordStore().count(records, live) == RecordStatus::Ok ? records : 0;
}

}  // namespace

// Copies what the board needs from the hand-off, then works out which event to show and how wide a
// line is. A speed of 4 gives 250 ms per line; 0 or less gives 0, which means that the board does
// not roll. The delay is turned from seconds into milliseconds.
LiveBoardModel::LiveBoardModel(const LiveResultsHandOff& handOff, RecordEngine& database)
    : db_(database),
      selected_(handOff.selected),
      fullScreen_(handOff.fullScreen),
      fromTop_(handOff.window),
      scrollSize_(handOff.scrollSize),
      msPerLine_(handOff.scrollSpeed > 0 ? static_cast<int>(1000 / handOff.scrollSpeed) : 0),
      scrollDelayMs_(handOff.scrollDelay * 1000),
      fontSize_(handOff.fontSize < 1 ? 6 : handOff.fontSize),
      fitsFont_(handOff.fontSize < 1),
      logoFile_(handOff.logo),
      footer_(handOff.message.empty() ? "Results produced by Quoravel" : handOff.message) {
    logWrite(5, QV_HERE, __LINE__, "__ CONSTRUCTOR __");
    event_ = raceEvents().first();
    for (const auto& f : handOff.def.fields) {
        ListingField copy = *f;
        // The run's own pointers and lists are dropped, as the board reads field values through
        // db_ and times from its own copies.
        copy.value = nullptr;
        copy.operandValues.clear();
        copy.lapCounts.clear();
        copy.places.clear();
        // A total column keeps the totals the run computed; the others are read from the events.
        if (copy.event || copy.computedKind == 0) copy.values.clear();
        if (copy.computedKind != 0) combine_ = true;
        // The last time column decides the event and its second event, while combine_ and plus_
        // stay set once a column has set them.
        if (copy.event) {
            event_ = copy.event;
            second_ = copy.operandEvent;
            if (copy.plus) plus_ = true;
        } else if (copy.computedKind != 0) {
            event_ = raceEvents().first();
            second_ = nullptr;
        }
        fields_.push_back(std::move(copy));
    }
    // Parallel to fields_, so it is sized once all the columns are in.
    times_.resize(fields_.size());
    int c = kFirstColumn;
    for (const ListingField& f : fields_) {
        if (f.dataField) c += f.width + 1;
        if (isTimeColumn(f)) c += f.timeWidth + 1;
        if (f.paceDistance != 0) c += kPaceColumns;
        if (f.rateDistance != 0) c += kRateColumns;
    }
    // A data field of width 20 and a time of width 8 give c = 7 + 21 + 9 = 37 and a line of 32
    // characters. Its last index, 31, is then drawn at column 6 + 31 = 37.
    lineWidth_ = c - 5;
    // Without fromTop_ the board starts at its end: the large number is past the last line, and
    // settle cuts it down.
    currentLine_ = fromTop_ ? 0 : 100000;
}

LiveBoardModel::~LiveBoardModel() { logWrite(5, QV_HERE, __LINE__, "__ DESTRUCTOR __"); }

namespace {

// Per record, the time of its first place in the event (0 for none); records at or above
// the count are left out.
void firstPlaceTimes(EventResults& store, int records, std::vector<int>& out, bool firstOnly) {
    // With firstOnly the first time other than 0 stays; without it the last place wins, even with
    // 0. For a record at places 3 and 9 with times 1200 and 1500 the results are 1200 and 1500. A
    // place beyond the recorded times counts as 0.
    out.assign(static_cast<size_t>(records) + 1, 0);
    const int finishers = store.getN_bibs(), times = store.getN_times();
    for (int p = 1; p <= finishers; ++p) {
        const int t = p <= times ? store.getTime(p) : 0;
        const int r = store.getFin(p);
        if (r < 0 || r > records) continue;
        int& slot = out[static_cast<size_t>(r)];
        if (firstOnly) {
            if (t != 0 && slot == 0) slot = t;
        } else {
            slot = t;
        }
    }
}

}  // namespace

EventResults* LiveBoardModel::snapshotOf(EventResults* e) {
    // One copy of each event per reload, the board's own; no store of the race is touched.
    auto at = snapshots_.find(e);
    if (at != snapshots_.end()) return at->second;
    std::unique_ptr<EventResults> copy = e->deriveEvent(nullptr, false, false);
    if (!copy) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "No copy of the results of " + e->name);
        // The failure is remembered too, so an event is tried and logged once per reload, however
        // many columns use it.
        return snapshots_[e] = nullptr;
    }
    ownedSnapshots_.push_back(std::move(copy));
    return snapshots_[e] = ownedSnapshots_.back().get();
}

// Fills times_ for the event columns; total columns keep the values copied by the constructor. An
// operand event takes precedence over a constant time.
void LiveBoardModel::refreshResults() {
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    const int n = records_;
    for (size_t k = 0; k < fields_.size(); ++k) {
        const ListingField& f = fields_[k];
        if (!f.event) continue;
        std::vector<int>& mine = times_[k];
        // An event whose copy did not come keeps the times it had until the next reload.
        EventResults* own = snapshotOf(f.event);
        if (!own) continue;
        firstPlaceTimes(*own, n, mine, true);
        if (EventResults* second = f.operandEvent) {
            EventResults* copy = snapshotOf(second);
            std::vector<int> other;
            // Without the second event's times there is no difference to show, so every record
            // gets 0 below.
            if (copy) firstPlaceTimes(*copy, n, other, false);
            else other.assign(static_cast<size_t>(n) + 1, 0);
            for (int r = 0; r < n; ++r) {
                int& t = mine[static_cast<size_t>(r)];
                int o = other[static_cast<size_t>(r)];
                // Both times are needed: 5400 and 3000 give 2400, but 5400 and 0 give 0. A
                // negative difference is possible and is shown as blank by renderText.
                t = (t != 0 && o != 0) ? t - o : 0;
            }
        } else if (f.constantTime != 0) {
            for (int r = 0; r < n; ++r) {
                // A missing time must stay 0 rather than turn into a negative one.
                if (mine[static_cast<size_t>(r)] != 0) mine[static_cast<size_t>(r)] -= f.constantTime;
            }
        }
    }
}

void LiveBoardModel::buildLines() {
    // Lines count from 1, and slot 0 holds the number of lines. The two vectors grow together, so
    // one index serves both.
    lineRecords_.assign(1, 0);
    lineTimes_.assign(1, 0);
    int n = 0;
    if (results_) n = std::min(results_->getN_bibs(), results_->getN_times());
    for (int p = 1; p <= n; ++p) {
        int r = results_->getFin(p);
        if (r < 0 || static_cast<size_t>(r) >= selected_.size() || selected_[static_cast<size_t>(r)] == 0) continue;
        // A runner who waits for his time is not boarded until it comes.
        const int time = results_->getTime(p);
        if (time == 0) continue;
        lineRecords_.push_back(r);
        lineTimes_.push_back(time);
    }
    lineCount_ = static_cast<int>(lineRecords_.size()) - 1;
    lineRecords_[0] = lineTimes_[0] = lineCount_;
}

// The order matters: records_ sizes the time tables, the old copies go before new ones are made,
// and the lines must be built before the cache is checked against them. A failed copy is reported
// and leaves the board with no lines.
void LiveBoardModel::reload() {
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    ++reloads_;
    records_ = recordCount();
    snapshots_.clear();
    ownedSnapshots_.clear();
    results_.reset();
    if (event_) results_ = event_->deriveEvent(second_, combine_, plus_);
    if (event_ && !results_) displayReadFailed(QV_HERE);
    // The board's own copy of a plain event serves its columns of that event too.
    if (results_ && !second_ && !combine_) snapshots_[event_] = results_.get();
    buildLines();
    refreshResults();
    // The times are now in times_, so the copies can go; results_ stays for the board.
    snapshots_.clear();
    ownedSnapshots_.clear();
    // Rendered lines stay while their line number, record and time are unchanged.
    for (auto at = cache_.begin(); at != cache_.end();) {
        const BoardLine& l = at->second;
        // The line number is tested first, because a shorter board no longer has an entry at the
        // old index.
        bool keep = l.place <= lineCount_ && l.record == lineRecords_[static_cast<size_t>(l.place)] &&
                    l.time == lineTimes_[static_cast<size_t>(l.place)];
        at = keep ? std::next(at) : cache_.erase(at);
    }
}

// Advances the roll by one line and, at the end of a cycle, reloads and starts the next. The
// second value returned is the time in milliseconds until the next tick.
LiveBoardModel::Tick LiveBoardModel::tick() {
    if (firstTick_) {
        firstTick_ = false;
        return {true, kFirstTickMs};
    }
    // A negative count means that nothing has been loaded yet.
    if (lineCount_ < 0) reload();
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    if (msPerLine_ != 0) ++currentLine_;
    // From the top, a cycle ends after scrollSize_ lines or at the end of the list, whichever
    // comes first. Otherwise it ends at the last line, and at once when the list is empty or the
    // board does not roll.
    bool due = fromTop_ ? (currentLine_ >= scrollSize_ || currentLine_ >= lineCount_)
                        : (currentLine_ >= lineCount_ || lineCount_ == 0 || msPerLine_ == 0);
    if (!due) return {true, msPerLine_ != 0 ? msPerLine_ : 1000};
    Tick done{msPerLine_ == 0, scrollDelayMs_};
    if (!fromTop_) {
        reload();
        currentLine_ = lineCount_ - 1;
        // With 40 lines and a scroll size of 15 the top becomes 24. A rolling board sets the
        // cursor to 23, one before it, because the next tick adds 1 first. Short lists give
        // negative numbers, which settle corrects.
        topLine_ = lineCount_ - scrollSize_ - 1;
        if (msPerLine_ != 0) currentLine_ = topLine_ - 1;
    } else {
        // Every line is rendered again in this mode, so changed record data shows up even where
        // record and time are the same.
        cache_.clear();
        reload();
        topLine_ = 0;
        // The next tick raises -1 to 0, so the roll begins on the first line.
        currentLine_ = msPerLine_ == 0 ? 0 : -1;
    }
    return done;
}

// Brings cursor and top line into range for the window's height; tick, wheel and search may leave
// them outside. The cursor is clamped first, since the top line then follows it. With 10 rows, top
// 5 and cursor 25, 5 + 9 < 25 moves the top to 16. An empty board has cursor row -1.
void LiveBoardModel::settle(int visibleRows) {
    visibleRows_ = std::max(visibleRows, 0);
    // Nine tenths of the window, rounded down: 25 rows give 22, so pages overlap a little.
    pageStep_ = static_cast<int>(0.9 * visibleRows_);
    if (lineCount_ < 0) reload();
    totalLines_ = lineCount_;
    if (currentLine_ < 0) currentLine_ = 0;
    if (currentLine_ >= totalLines_) currentLine_ = totalLines_ - 1;
    if (currentLine_ < topLine_) topLine_ = currentLine_;
    if (topLine_ + visibleRows_ - 1 < currentLine_) topLine_ = currentLine_ - visibleRows_ + 1;
    if (topLine_ < 0) topLine_ = 0;
    cursorRow_ = totalLines_ > 0 ? currentLine_ - topLine_ : -1;
}

// Returns false only when the cursor would go above the first line. The lower end is not checked
// here; settle does that.
bool LiveBoardModel::wheel(int delta) {
    if (delta > 0) --currentLine_;
    if (delta < 0) ++currentLine_;
    if (currentLine_ < 0) {
        currentLine_ = 0;
        return false;
    }
    return true;
}

// The entry doubles as the message field: it is emptied on success and becomes "Not found" on
// failure. An empty entry counts as success and moves nothing.
bool LiveBoardModel::search(std::string& entry) {
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    trimRight(entry);
    if (entry.empty()) return true;
    // Removes an earlier message still in the field: "123Not found" becomes "123", and the message
    // alone becomes empty.
    if (size_t at = entry.find("Not"); at != std::string::npos) entry.resize(at);
    trimRight(entry);
    if (entry.empty()) return true;
    int found = -1;
    FieldDef* main = db_.mainSearchField();
    SearchArea* area = main ? main->searchArea : nullptr;
    if (area && area->searchLength > 0) {
        std::string key(static_cast<size_t>(area->searchLength) + 1, '\0');
        // The key must have the form of the stored ones: full length, upper case and, for areas
        // with this bit, right-justified, so "42" in a length of 5 becomes "   42".
        copyToField(key.data(), entry, area->searchLength);
        key.resize(static_cast<size_t>(area->searchLength));
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (area->kind & 8) {
            trimRight(key);
            rightJustify(key, static_cast<size_t>(area->searchLength));
        }
        if (recordStore().search(area->entryNumber, key, 0, true, found) != RecordStatus::Ok) found = -1;
    }
    int line = 0;
    if (found >= 0) {
        // A record that exists but has no line on the board ends as "Not found" too.
        for (int i = 1; i <= lineCount_; ++i) {
            if (lineRecords_[static_cast<size_t>(i)] == found) {
                line = i;
                break;
            }
        }
    }
    if (line == 0) {
        simpleBeep();
        entry = "Not found";
        return false;
    }
    // Lines count from 1 but the cursor from 0. The top is set half a window higher to centre the
    // line; near the start it can be negative until settle runs.
    currentLine_ = line - 1;
    topLine_ = currentLine_ - visibleRows_ / 2;
    entry.clear();
    return true;
}

int LiveBoardModel::recordOfLine(int n) const {
    return n >= 1 && n <= lineCount_ ? lineRecords_[static_cast<size_t>(n)] : -1;
}

int LiveBoardModel::fieldTime(size_t k, int record) const {
    if (k >= fields_.size()) return 0;
    // Event columns use the times read at the last reload, total columns those of the run. A
    // record outside the table gives 0.
    const std::vector<int>& source = fields_[k].event ? times_[k] : fields_[k].values;
    return record >= 0 && static_cast<size_t>(record) < source.size() ? source[static_cast<size_t>(record)] : 0;
}

// Each column moves p on by its full width even when it has nothing to show, so later columns keep
// their place. Text beyond the line width is cut off.
std::string LiveBoardModel::renderText(int record) {
    std::string text(static_cast<size_t>(lineWidth_), ' ');
    auto put = [&](int at, const std::string& s) {
        for (size_t i = 0; i < s.size() && at + static_cast<int>(i) < lineWidth_; ++i)
            text[static_cast<size_t>(at) + i] = s[i];
    };
    int p = 0;
    for (size_t k = 0; k < fields_.size(); ++k) {
        const ListingField& f = fields_[k];
        if (f.dataField) {
            std::string value(static_cast<size_t>(f.dataField->length) + 1, '\0');
            // A nonzero return leaves the cell blank.
            if (db_.ReadFieldBuffer(record, f.dataField, value.data())) value.clear();
            std::string cell(static_cast<size_t>(f.width) + 1, '\0');
            copyToField(cell.data(), value.c_str(), f.width);
            cell.resize(static_cast<size_t>(f.width));
            put(p + 1, cell);
            p += f.width + 1;
        }
        int t = isTimeColumn(f) ? fieldTime(k, record) : 0;
        if (isTimeColumn(f)) {
            if (t >= 1) put(p + 1, format_time(t, f.timeFormat));
            p += f.timeWidth + 1;
        }
        // Hundredths are rounded up to whole seconds: 12345 gives 124. For 180000 that is 1800
        // seconds; over a distance of 5 the pace is 360 seconds, passed on as 36000, and the rate
        // is 5 * 3600 / 1800 = 10.0.
        int seconds = (t + 99) / 100;
        if (f.paceDistance != 0) {
            if (t >= 1) put(p + 1, format_time(static_cast<int>(seconds / f.paceDistance) * 100, 1));
            p += kPaceColumns;
        }
        if (f.rateDistance != 0) {
            if (t >= 1 && seconds > 0) {
                char rate[32];
                std::snprintf(rate, sizeof rate, "%4.1f", f.rateDistance * 3600 / seconds);
                put(p + 1, rate);
            }
            p += kRateColumns;
        }
    }
    return text;
}

// Renders a line on first request and then serves it from the cache. The pointer leads into the
// cache, where reload may erase the entry, so it must not be kept across a tick.
const BoardLine* LiveBoardModel::line(int n) {
    if (n < 1 || n > lineCount_) return nullptr;
    int record = lineRecords_[static_cast<size_t>(n)];
    // Holds back a record beyond the count taken at the last reload.
    if (record >= records_) return nullptr;
    auto at = cache_.find(n);
    if (at == cache_.end()) {
        ++linesRendered_;
        BoardLine made{n, record, lineTimes_[static_cast<size_t>(n)], renderText(record)};
        at = cache_.emplace(n, std::move(made)).first;
    }
    return &at->second;
}

// Steps through the columns by the same widths as renderText, so each heading stands over its
// values.
std::vector<BoardHeading> LiveBoardModel::headings() const {
    std::vector<BoardHeading> row;
    row.push_back({placeWord(Settings.language), 0, true});
    int c = kFirstColumn;
    for (const ListingField& f : fields_) {
        if (f.dataField) {
            std::string text = !f.header.empty() ? f.header : std::string(f.dataField->name ? f.dataField->name : "");
            if (text.size() > static_cast<size_t>(f.width)) text.resize(static_cast<size_t>(f.width));
            row.push_back({text, c, true});
            c += f.width + 1;
        }
        if (f.event) {
            std::string text = f.header;
            if (text.size() > static_cast<size_t>(f.timeWidth)) text.resize(static_cast<size_t>(f.timeWidth));
            // Right-aligned over the time: at column 10 with width 8, a heading of 6 characters
            // starts at column 12.
            row.push_back({text, c + f.timeWidth - static_cast<int>(text.size()), false});
            c += f.timeWidth + 1;
        } else if (f.computedKind != 0) {
            row.push_back({"TIME", c, false});
            c += f.timeWidth + 1;
        }
        if (f.paceDistance != 0) {
            row.push_back({f.paceHeader.empty() ? "Pace" : f.paceHeader, c + 1, false});
            c += kPaceColumns;
        }
        if (f.rateDistance != 0) {
            row.push_back({f.rateHeader.empty() ? "Rate" : f.rateHeader, c, false});
            c += kRateColumns;
        }
    }
    return row;
}

std::string LiveBoardModel::placeWord(int language) {
    switch (language) {
    case LANGUAGE_SPANISH: return "Puesto";
    case LANGUAGE_PORTUGUESE: return "Coloc";
    case LANGUAGE_JAPANESE: return " \x8f\x87\x88\xca";
    default: return " Place";
    }
}

// Right-aligned in five characters before the colon, so 12 gives "   12:"; a longer number widens
// the text.
std::string LiveBoardModel::placeNumber(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "%5u:", static_cast<unsigned>(number));
    return text;
}

// The results editor's typed lines: searches, place jumps, block commands and entries of a
// bib, a time or both at the cursor's row.
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/internal_clock.h"
#include "core/settings.h"
#include "core/sounds.h"
#include "core/ui_host.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

namespace {

std::string format(const char* pattern, const std::string& a, long long b, const std::string& c = {}) {
    char text[kEditorLineLimit * 4 + 128];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b, c.c_str());
    return text;
}

}  // namespace

// Helpers of the model's typed lines with access to its state.
struct ResultsEditorLines {
    ResultsEditorLines(ResultsEditorModel& model, EditorAction& a, bool& r, bool edit)
        : m(model), action(a), repaint(r), fromEdit(edit) {}

    ResultsEditorModel& m;
    EditorAction& action;
    bool& repaint;
    bool fromEdit;
    bool reachedEntryEnd = false;
    bool keepLine = false;  // the line stays in the command line to be corrected
    // The counts the event answered a stored entry with, from the moment it stored it.
    std::optional<std::pair<int, int>> storedCounts;

    // Shows a message at once ("Pop-up for duplicates") or beeps and keeps it for the status lines.
    void showOrBeep(std::string text) {
        if (Settings.popupForDuplicates) {
            ui::uiHost().showMessageBox(Settings.lockKeyboard ? ui::BoxKind::Siren : ui::BoxKind::Warning, "Quoravel",
                                        text);
            m.message_.clear();
        } else {
            warningBeep();
            m.message_ = std::move(text);
        }
    }

    std::string search(const EditorLine& line, const std::string& text) {
        int field = m.bibField_;
        if (line.searchField >= 2) {
            const size_t i = static_cast<size_t>(line.searchField - 2);
            field = i < m.searchFields_.size() ? m.searchFields_[i].first : -1;
        }
        int length = -1;
        if (field <= 0 || recordStore().searchLength(field, length) != RecordStatus::Ok) length = -1;
        int found = -1;
        if (length > 0) {
            std::string key = line.text.substr(0, static_cast<size_t>(length));
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (field == m.bibField_) key = editorBibKey(key, length);
            else key.resize(static_cast<size_t>(length), ' ');
            if (!key.empty()) found = m.event_.findBib(m.cursor_, field, key);
        }
        std::string remaining;
        if (found >= 0) {
            m.cursor_ = found;
        } else {
            m.info("Not found");
            remaining = text;
            if (!m.profile_.failedSearchStays) m.cursor_ = std::max(m.finishers() - 1, 0);
        }
        m.cancelEdit();
        return remaining;
    }

    // A block command: one change of the event, made only while the places it names hold what
    // the timer saw there. The line stays when a place changed meanwhile.
    std::string block(const EditorLine& line, const std::string& text) {
        BlockLine asked = blockLineOf(line, m.mode_);
        switch (asked.outcome) {
        case BlockOutcome::UnknownCommand: m.info("Unknown command"); return {};
        case BlockOutcome::BadMoveSyntax: m.info("Proper syntax:\n@MOVE from through to\nEx: @MOVE 23 32 36"); return {};
        case BlockOutcome::Done: break;
        }
        ResultsStore::BlockChange& change = asked.change;
        using Kind = ResultsStore::BlockKind;
        // A move or a delete by the mode changes nothing in a mode that edits no list.
        if ((change.kind == Kind::Move || change.kind == Kind::Delete) && change.lists == 0) return {};
        if (change.kind == Kind::SetTimes && change.time < 0) {
            m.warning(line.word + " cannot set a time below 0.\nNo time was changed.");
            return {};
        }
        change.seen = m.seenPlaces(blockNamedPlaces(change));
        const ResultsStore::BlockDone done = m.event_.changeBlock(change);
        if (!m.blockNotMade(line.word, change, done)) return {};
        return done.status == ResultsStore::BlockStatus::Moved ? text : std::string();
    }

    // The record of a bib text; 0 or more, -1 when the line ends here (nothing stored).
    int lookUpBib(std::string& bibText) {
        const int found = findBibRecord(editorBibKey(bibText, m.keyLength_));
        if (found >= 0) return found;
        m.message_ = "Number " + bibText + " not found. ";
        if (Settings.notFoundAdded) {
            m.message_ += "Added to database.";
            if (Settings.popupForDuplicates) {
                ui::uiHost().showMessageBox(Settings.lockKeyboard ? ui::BoxKind::Siren : ui::BoxKind::Warning,
                                            "Quoravel", m.message_);
                m.message_.clear();
            }
            playSound("siren.wav", 1);
            return addRunner(bibText);
        }
        m.message_ += "\nDo you want to add this number to the database?\nYou must answer Yes or No to continue.";
        const ui::BoxAnswer answer = ui::uiHost().showMessageBox(ui::BoxKind::SirenYesNo, "Quoravel", m.message_);
        m.message_.clear();
        m.cancelEdit();
        // No drops the line; Cancel (Esc, the close button) hands it back to be corrected.
        if (answer != ui::BoxAnswer::Yes) {
            keepLine = answer != ui::BoxAnswer::No;
            return -1;
        }
        const int record = addRunner(bibText);
        if (record > 0) {
            action.openEntry = record;
            repaint = false;
        }
        return record;
    }

    // put_db; a runner that could not be added stores nothing.
    int addRunner(std::string& bibText) {
        int record = -1;
        if (recordStore().addRunner(bibText, "", record) == RecordStatus::Ok && record > 0) return record;
        m.warning("Number " + bibText + " could not be added to the database.");
        return -1;
    }

    // The live record whose bib key is the key, or -1.
    static int findBibRecord(const std::string& key) {
        int found = -1;
        if (key.empty() || recordStore().findKey(0, key, found) != RecordStatus::Ok) return -1;
        return found >= 1 ? found : -1;
    }

    // True when the record already finished and the line must end.
    bool duplicate(int record, std::string& bibText) {
        if (record <= 0 || m.event_.laps) return false;
        if (Settings.mergeMode && !m.event_.select) {
            for (EventResults* e : raceEvents().all()) {
                if (e->select) continue;
                const int place = e->findFin(record);
                if (place <= 0) continue;
                showOrBeep(format("%s also finished in place %lld in event %s.", bibText, place, e->name));
                bibText.clear();
                return true;
            }
            return false;
        }
        const int p = m.event_.didFinish(record, 0);
        if (p <= 0 || (fromEdit && m.cursor_ + 1 == p)) return false;
        showOrBeep(format("%s also finished in place: %lld", bibText, p));
        bibText.clear();
        m.cancelEdit();
        return true;
    }

    // True when the mode stores every token of the line; otherwise says what it does not
    // store and the line stays for the user to change the mode or the line.
    bool modeTakes(const EditorLine& line) {
        const size_t n = line.tokens.size();
        const char* refused = nullptr;
        switch (m.mode_) {
        case kEditBibs:
            if (n > 1) refused = "Only numbers are stored now (F4: Times, F5: Nos & Times).";
            break;
        case kEditTimes:
            if (n > 3) refused = "Only times are stored now (F3: Numbers, F5: Nos & Times).";
            break;
        case kEditBoth: break;
        default:
            if (n > 0) refused = "Nothing is stored now (F3: Numbers, F4: Times, F5: Nos & Times).";
            break;
        }
        if (!refused) return true;
        m.cancelEdit();
        m.warning(std::string(refused) + "\nThe line was not stored.");
        keepLine = true;
        return false;
    }

    // What a typed entry inside the list put in and moved down.
    struct Inserted {
        std::optional<int> bib, time;
        int finishersMoved = 0, timesMoved = 0;
        bool whole = false;  // whole places moved down, each with its time
    } inserted;

    // An entry typed inside the list says where it went and what moved, and Ctrl+Z takes it
    // out again.
    void noteInsertion(const std::string& bibText, int place) {
        if (!inserted.bib && !inserted.time) return;
        m.undo_ = {};
        m.undo_.place = place;
        m.undo_.bib = inserted.bib;
        m.undo_.time = inserted.time;
        m.undo_.insertion = true;
        std::string what;
        if (inserted.bib) what = bibText;
        if (inserted.time) what += (what.empty() ? "" : " ") + editorTimeText(*inserted.time, Settings.fractionalTimes);
        auto count = [](int n, const char* one, const char* many) {
            return std::to_string(n) + " " + (n == 1 ? one : many);
        };
        std::string moved;
        if (inserted.finishersMoved > 0)
            moved = "the " + count(inserted.finishersMoved, "finisher", "finishers") + " from there moved down one" +
                    (inserted.whole ? " with their times" : "");
        if (inserted.timesMoved > 0) {
            if (!moved.empty()) moved += ", ";
            moved += "the " + count(inserted.timesMoved, "later time", "later times") + " moved down one";
        }
        m.insertionNote_ = what + " inserted at place " + std::to_string(place) + ": " + moved + " (Ctrl+Z: undo)";
    }

    // The words for an entry the event did not take; false when it was stored.
    bool refusedEntry(const ResultsStore::EditorEntry& entry, const ResultsStore::EntryStored& stored,
                      std::string& bibText) {
        using Status = ResultsStore::EntryStatus;
        switch (stored.status) {
        case Status::Ok: return false;
        case Status::Moved:
            m.placeChanged(stored.place > 0 ? stored.place : entry.place,
                           "Nothing was stored: look at the place again and press Enter to store the line.");
            keepLine = true;
            break;
        case Status::Duplicate:
            showOrBeep(format("%s also finished in place: %lld", bibText, stored.place));
            bibText.clear();
            m.cancelEdit();
            break;
        case Status::TimesFull: m.warning("Too many times"); break;
        case Status::FinishersFull: m.warning("Too many finishers"); break;
        case Status::SplitsPair:
            m.refused(entry.record && entry.time ? "Storing this place"
                      : entry.record                ? "Another number here"
                                                    : "Inserting a time alone",
                      stored.place);
            keepLine = true;
            break;
        case Status::Failed: keepLine = true; break;  // the link says why
        }
        return true;
    }

    // The cursor after an entry, from the counts the event answered with: on the end row still,
    // or on the row after the entry.
    void moveAfter(const ResultsStore::EditorEntry& entry, const ResultsStore::EntryStored& stored) {
        if (entry.where != ResultsStore::EntryWhere::End) {
            m.cursor_ = stored.place;
            return;
        }
        m.keepsEnd_ = true;
        switch (m.mode_) {
        case kEditBibs: m.cursor_ = stored.finishers; break;
        case kEditTimes: m.cursor_ = stored.times; break;
        default: m.cursor_ = std::min(stored.finishers, stored.times); break;
        }
    }

    std::string entry(const EditorLine& line, const std::string& text) {
        if (!modeTakes(line)) return text;
        // Where the line goes is fixed now, as the timer saw the row, before any box; so is
        // the internal timer's time a select-timing event stamps on the runner.
        ResultsStore::EditorEntry entry = m.entryAtCursor(fromEdit);
        const size_t n = line.tokens.size();
        const bool stamped = m.stampsTimes();
        // A corrected runner keeps his place's time; a new one (the end row, a line inside the
        // list, an inserted row) takes the stamp with him, at his own place.
        const bool takesStamp = stamped && editsBibs(m.mode_) &&
                                (entry.where != ResultsStore::EntryWhere::Replace ||
                                 (entry.seenRecord.value_or(-1) < 0 && entry.seenTime.value_or(-1) < 0));
        const std::optional<int> stamp = takesStamp ? std::optional<int>(elapsedHundredths()) : std::nullopt;
        std::string bibText;
        if (editsBibs(m.mode_) && n > 0) bibText = line.tokens[0].substr(0, kEditorBibLimit);
        const std::string typedBib = bibText;
        if (editsBibs(m.mode_)) {
            const int record = lookUpBib(bibText);
            if (record < 0) return keepLine ? text : std::string();
            if (duplicate(record, bibText)) return {};
            entry.record = record;
        }
        if (editsTimes(m.mode_) && !stamped) {
            int t = entryTime(line.tokens, m.mode_ == kEditBoth ? 1 : 0, m.previousTime_);
            if (t == -1) t = std::max(m.previousTime_, 0);
            if (t == -2) {
                m.warning("Error. Problem in time.");
                return {};
            }
            if (t < m.previousTime_ && !m.profile_.lowTimeAsks) {
                m.info("Warning.  That time is less than previous one.");
            } else if (t < m.previousTime_ &&
                       ui::uiHost().showMessageBox(ui::BoxKind::OkCancel, "Quoravel",
                                                   "Warning.  That time is less than previous one.") !=
                           ui::BoxAnswer::Ok) {
                repaint = false;
                return {};
            }
            entry.time = t;
        }
        if (stamp && entry.record) entry.time = stamp;
        if (entry.record || entry.time) {
            const ResultsStore::EntryStored stored = m.event_.storeEntry(entry);
            if (refusedEntry(entry, stored, bibText)) return keepLine ? text : std::string();
            storedCounts = std::pair(stored.finishers, stored.times);
            if (stored.finishersMoved > 0) {
                inserted.bib = entry.record;
                inserted.finishersMoved = stored.finishersMoved;
            }
            if (stored.timesMoved > 0) {
                inserted.time = entry.time;
                inserted.timesMoved = stored.timesMoved;
            }
            // Whole places moved down, each with its time.
            if (stored.finishersMoved > 0 && stored.timesMoved > 0 && stored.finishersMoved >= stored.timesMoved) {
                inserted.whole = true;
                inserted.timesMoved = 0;
            }
            noteInsertion(typedBib, stored.place);
            moveAfter(entry, stored);
        } else {
            ++m.cursor_;
        }
        m.entryAdded_ = true;
        reachedEntryEnd = true;
        if (Settings.instantResults) {
            const EditorAction printed = m.instantResult();
            action.instantPrint = printed.instantPrint;
        }
        return {};
    }

    std::string process(const std::string& text) {
        m.entryAdded_ = false;
        const EditorLine line = splitEditorLine(text);
        if (line.kind != EditorLine::Kind::Empty) m.insertionNote_.clear();
        switch (line.kind) {
        case EditorLine::Kind::Empty: return {};
        case EditorLine::Kind::Search: return search(line, text);
        case EditorLine::Kind::Place:
            if (line.place > 0) m.cursor_ = line.place - 1;
            return {};
        case EditorLine::Kind::Block: return block(line, text);
        case EditorLine::Kind::Entry: return entry(line, text);
        }
        return {};
    }
};

ResultsStore::EditorEntry ResultsEditorModel::entryAtCursor(bool fromEdit) {
    using Where = ResultsStore::EntryWhere;
    // The end row: the line goes after whatever arrives, below the row the timer saw above it.
    auto endRow = [this] {
        ResultsStore::EditorEntry entry;
        const SeenPlace above = cursor_ >= 1 ? seenAt(cursor_) : SeenPlace{};
        if (above.record || above.time) {
            entry.place = cursor_;
            entry.seenRecord = above.record;
            entry.seenTime = above.time;
        }
        return entry;
    };
    if (!fromEdit && followsEnd_) return endRow();
    const int place = cursor_ + 1;
    const SeenPlace seen = fromEdit ? editSeen_ : seenAt(place);
    // A row past the list the mode edits is the end row as the timer saw it; a cell past both
    // lists too.
    const bool pastBibs = !seen.record, pastTimes = !seen.time;
    bool past = pastBibs || pastTimes;
    if (fromEdit) past = pastBibs && pastTimes;
    else if (mode_ == kEditBibs) past = pastBibs;
    else if (mode_ == kEditTimes) past = pastTimes;
    if (past) return endRow();
    ResultsStore::EditorEntry entry;
    entry.where = fromEdit ? Where::Replace : Where::Insert;
    entry.place = place;
    entry.seenRecord = seen.record;
    entry.seenTime = seen.time;
    return entry;
}

EditorAction ResultsEditorModel::returnLine(bool& repaint) {
    EditorAction action;
    const bool fromEdit = edit_.open;
    std::string text = fromEdit ? edit_.text : commandLine_;
    if (text.size() > kEditorLineLimit) text.resize(kEditorLineLimit);
    const int t = times();
    previousTime_ = cursor_ > 0 && cursor_ <= t ? std::max(event_.getTime(cursor_), 0) : 0;
    // A placeholder row never stays behind: a line other than an entry removes it first (the
    // line may move rows), an entry that stores nothing removes it afterwards, and an empty
    // line keeps the insertion open on it.
    const EditorLine::Kind kind = splitEditorLine(text).kind;
    const bool entry = kind == EditorLine::Kind::Entry;
    if (pendingInsertion_ > 0 && !entry && kind != EditorLine::Kind::Empty) {
        cancelEdit();
        // The rows shown held the placeholder row.
        painted_.reset();
    }
    ResultsEditorLines lines(*this, action, repaint, fromEdit);
    const std::string remaining = lines.process(text);
    if (pendingInsertion_ > 0 && entry && !lines.reachedEntryEnd) cancelEdit();
    lineRefused_ = entry && lines.keepLine;
    closeEditBox();
    if (kind != EditorLine::Kind::Empty) pendingInsertion_ = 0;
    // The rows painted before no longer show what the event holds after the line's own change.
    if (lines.storedCounts) painted_.reset();
    if (lines.storedCounts) {
        auto lock = event_.hold();
        event_.shownFinishers = lines.storedCounts->first;
        event_.shownTimes = lines.storedCounts->second;
    } else {
        recordCounts();
    }
    commandLine_ = remaining;
    action.commandLine = remaining;
    if (debugMode_) action.clearDebugWindow = true;
    clampCursor();
    return action;
}

EditorAction ResultsEditorModel::returnKey() {
    const bool pending = pendingInsertion_ > 0;
    const bool wasOpen = edit_.open;
    bool repaint = true;
    EditorAction action = returnLine(repaint);
    // Editing goes on down the rows, unless the event refused the line: it waits, kept, for
    // the timer to look again.
    if (wasOpen && !lineRefused_) {
        if (pendingInsertion_ > 0) openEdit(true);  // an empty line: the same placeholder
        else if (pending) insertPlaceholder();
        else openEdit(false);
    }
    action.openInPlaceEdit = edit_.open;
    action.closeInPlaceEdit = wasOpen && !edit_.open;
    action.repaint = repaint;
    return action;
}

bool ResultsEditorModel::stampsTimes() { return event_.selectTiming() && internalTimer.load() != 0; }

std::string placeChangedText(int place) {
    return "Place " + std::to_string(place) + " has changed since it was shown (another desk or a read changed it).";
}

void ResultsEditorModel::placeChanged(int place, const std::string& then) { warning(placeChangedText(place) + "\n" + then); }

void ResultsEditorModel::insertPlaceholder() {
    if (mode_ == kEditNeither || mode_ == kEditNone) return;
    closeEditBox();
    clampCursor();
    const int place = cursor_ + 1;
    // Put in before what the timer sees there. In F5, and where the timer's time goes with the
    // runner typed (select timing), a place of its own: the later places move down whole.
    const SeenPlace seen = seenAt(place);
    unsigned halves = 0;
    if (editsBibs(mode_)) halves |= kPlaceRunners;
    if (editsTimes(mode_) || stampsTimes()) halves |= kPlaceTimes;
    ResultsStore::EditorEdit edit;
    edit.kind = ResultsStore::EditKind::InsertPlaceholder;
    edit.place = place;
    edit.halves = halves;
    edit.seenRecord = seen.record;
    edit.seenTime = seen.time;
    const ResultsStore::EditDone done = event_.editPlaces(edit);
    using Status = ResultsStore::EntryStatus;
    switch (done.status) {
    case Status::Ok: break;
    case Status::Moved:
        placeChanged(place, "Nothing was inserted: look at the place again and press Ctrl+Enter to insert there.");
        return;
    case Status::SplitsPair: refused("Inserting a time alone", done.place); return;
    case Status::TimesFull: warning("Too many times"); return;
    case Status::FinishersFull: warning("Too many finishers"); return;
    default: return;  // the link says why
    }
    painted_.reset();
    cursor_ = done.place - 1;
    pendingInsertion_ = done.place;
    pendingHalves_ = halves;
    openEdit(true);
    recordCounts();
}

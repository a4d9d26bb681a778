// The results editor's typed lines: searches, place jumps, block commands and entries of a
// bib, a time or both at the cursor's row.
#include "core/event_log.h"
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

    void block(const EditorLine& line) {
        int refusedAt = 0;
        switch (runBlockCommand(m.event_, m.mode_, line, &refusedAt)) {
        case BlockOutcome::UnknownCommand: m.info("Unknown command"); break;
        case BlockOutcome::BadMoveSyntax: m.info("Proper syntax:\n@MOVE from through to\nEx: @MOVE 23 32 36"); break;
        case BlockOutcome::SplitsPair: m.refused(line.word, refusedAt); break;
        case BlockOutcome::Done: break;
        }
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

    // A bib and time typed in F5: one place, its runner and time together, put in at the
    // cursor's row (the later places move down whole) or replacing the row edited in place.
    // False (after the warning) when it could not be stored.
    bool storePlace(int record, int time) {
        const int f = m.finishers(), t = m.times();
        const int place = m.cursor_ + 1;
        const int capacity = m.event_.getAllocatedMemorySize();
        if (fromEdit && place <= f) {
            if (m.event_.setPlace(place, record, time, kPlaceTogether) != kResultsOk) {
                m.warning("Place " + std::to_string(place) + " was not changed.");
                return false;
            }
            return true;
        }
        if (capacity > 0 && std::max(f, t) >= capacity) {
            m.warning(f >= capacity ? "Too many finishers" : "Too many times");
            return false;
        }
        if (m.event_.insertPlace(place, record, time, kPlaceTogether) != kResultsOk) {
            m.warning("The entry was not stored at place " + std::to_string(place) + ".");
            return false;
        }
        if (place <= std::max(f, t)) {
            inserted.bib = record;
            inserted.time = time;
            inserted.whole = true;
            inserted.finishersMoved = std::max(f - m.cursor_, 0);
        }
        return true;
    }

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

    std::string entry(const EditorLine& line, const std::string& text) {
        if (!modeTakes(line)) return text;
        const size_t n = line.tokens.size();
        const bool stamped = m.event_.selectTiming() && internalTimer.load() != 0;
        std::string bibText;
        if (editsBibs(m.mode_) && n > 0) bibText = line.tokens[0].substr(0, kEditorBibLimit);
        const std::string typedBib = bibText;
        int record = -1;
        std::optional<int> typedTime;
        if (editsBibs(m.mode_)) {
            record = lookUpBib(bibText);
            if (record < 0) return keepLine ? text : std::string();
            if (duplicate(record, bibText)) return {};
        }
        if (editsTimes(m.mode_) && !stamped) {
            {
                auto lock = m.event_.hold();
                m.event_.changed |= kTimesChanged;
            }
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
            const int count = m.times();
            if (m.mode_ == kEditBoth) {
                typedTime = t;  // stored with the runner below, as one place
            } else if (fromEdit && m.cursor_ < count) m.event_.setTime(m.cursor_ + 1, t);
            else if (m.mode_ == kEditTimes && m.cursor_ < count && m.waitsForTime(m.cursor_ + 1))
                m.event_.setTime(m.cursor_ + 1, t);  // the place's time, not a new one
            else if (count >= m.event_.getAllocatedMemorySize() && m.event_.getAllocatedMemorySize() > 0)
                m.warning("Too many times");
            else if (m.cursor_ < count) {
                if (m.event_.insertTime(m.cursor_ + 1, t) == kResultsOk) {
                    inserted.time = t;
                    inserted.timesMoved = count - m.cursor_;
                } else {
                    m.refused("Inserting a time alone", m.cursor_ + 1);
                    return {};
                }
            } else m.event_.setTime(t);
        }
        // In F5 a bib and a time typed together are one place; a time the select timing stamps
        // comes after the line, so the bib is stored as F3 stores it.
        if (m.mode_ == kEditBoth && typedTime) {
            if (!storePlace(record, *typedTime)) return {};
        } else if (editsBibs(m.mode_)) {
            const int count = m.finishers();
            if (fromEdit && m.cursor_ < count) {
                if (m.event_.setFin(m.cursor_ + 1, record) != kResultsOk) {
                    m.refused("Another number here", m.cursor_ + 1);
                    return {};
                }
            } else if (count >= m.event_.getAllocatedMemorySize() && m.event_.getAllocatedMemorySize() > 0)
                m.warning("Too many finishers");
            else if (m.cursor_ < count) {
                // Where runners with their own reads' times follow, the runner gets a place of
                // his own that waits for a time, and the later places move down whole.
                inserted.whole = m.event_.firstTogether(m.cursor_ + 1) > 0;
                if (!m.event_.insertFin(m.cursor_ + 1, record)) {  // true: refused
                    inserted.bib = record;
                    inserted.finishersMoved = count - m.cursor_;
                }
            } else m.event_.setFin(record);
        }
        noteInsertion(typedBib, m.cursor_ + 1);
        ++m.cursor_;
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
        case EditorLine::Kind::Block: block(line); return {};
        case EditorLine::Kind::Entry: return entry(line, text);
        }
        return {};
    }
};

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
    if (pendingInsertion_ > 0 && !entry && kind != EditorLine::Kind::Empty) cancelEdit();
    ResultsEditorLines lines(*this, action, repaint, fromEdit);
    const std::string remaining = lines.process(text);
    if (pendingInsertion_ > 0 && entry && !lines.reachedEntryEnd) cancelEdit();
    closeEditBox();
    if (kind != EditorLine::Kind::Empty) pendingInsertion_ = 0;
    recordCounts();
    commandLine_ = remaining;
    action.commandLine = remaining;
    if (debugMode_) action.clearDebugWindow = true;
    if (lines.reachedEntryEnd && event_.selectTiming() && internalTimer.load() != 0) {
        const int result = event_.setTime(elapsedHundredths());
        if (result != kResultsOk)
            logWrite(LOG_ERROR, "ResultsEditorModel::returnLine", __LINE__,
                     "Failed to setTime. Error code " + std::to_string(result));
    }
    clampCursor();
    return action;
}

EditorAction ResultsEditorModel::returnKey() {
    const bool pending = pendingInsertion_ > 0;
    const bool wasOpen = edit_.open;
    bool repaint = true;
    EditorAction action = returnLine(repaint);
    if (wasOpen) {
        if (pendingInsertion_ > 0) openEdit(true);  // an empty line: the same placeholder
        else if (pending) insertPlaceholder();
        else openEdit(false);
    }
    action.openInPlaceEdit = edit_.open;
    action.closeInPlaceEdit = wasOpen && !edit_.open;
    action.repaint = repaint;
    return action;
}

void ResultsEditorModel::insertPlaceholder() {
    if (mode_ == kEditNeither || mode_ == kEditNone) return;
    closeEditBox();
    clampCursor();
    const int place = cursor_ + 1;
    if (mode_ == kEditBoth) {
        // A placeholder place of its own: the later places move down with their times.
        if (event_.insertPlace(place, -1, -1, 0) != kResultsOk) return;
    } else if (editsBibs(mode_)) {
        if (place > finishers()) event_.setFin(-1);
        else event_.insertFin(place, -1);
    } else if (editsTimes(mode_)) {
        if (place > times()) {
            event_.setTime(-1);
        } else if (event_.insertTime(place, -1) != kResultsOk) {
            refused("Inserting a time alone", place);
            return;
        }
    }
    pendingInsertion_ = place;
    openEdit(true);
    recordCounts();
}

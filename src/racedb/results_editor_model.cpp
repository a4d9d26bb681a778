#include "racedb/results_editor_model.h"

#include "core/internal_clock.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/record_store.h"
#include "racedb/results_editor_device.h"
#include "racedb/results_interpolation.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace {

constexpr int kHelpTopic = 1051;
constexpr const char* kNoSearchField =
    "Can not edit results since you do not have a numberfield defined as a search field";

bool internalTimerRunning() { return internalTimer.load() != 0; }

}  // namespace

std::string editorTimeText(int time, bool fractional) {
    if (time < 0) time = 0;
    char text[40];
    const int hours = time / 360000, minutes = time / 6000 % 60, seconds = time / 100 % 60;
    if (fractional) std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hours, minutes, seconds, time % 100);
    else std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

int editorTimeWidth() { return Settings.fractionalTimes ? 11 : 8; }

std::string editorBibKey(std::string_view text, int keyLength) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (keyLength <= 0 || text.empty() || text.size() > static_cast<size_t>(keyLength)) return {};
    std::string key(text);
    for (size_t i = 0; i + 1 < key.size() && key[i] == '0'; ++i) key[i] = ' ';
    key.insert(0, static_cast<size_t>(keyLength) - key.size(), ' ');
    return key;
}

std::optional<EditorCommandCall> editorCommandForKey(const EditorKeyPress& k) {
    using C = EditorCommand;
    using K = EditorKey;
    auto call = [](C c, int argument = 0) { return std::optional<EditorCommandCall>(EditorCommandCall{c, argument}); };
    const bool plain = !k.ctrl && !k.alt;
    switch (k.key) {
    case K::Enter: return k.ctrl ? call(C::Insert) : plain ? call(C::Return) : std::nullopt;
    case K::Esc: return plain ? call(C::Exit) : std::nullopt;
    case K::Home: return k.ctrl ? call(C::First) : plain ? call(C::Home) : std::nullopt;
    case K::End: return k.ctrl ? call(C::Last) : std::nullopt;
    case K::Up: return k.alt ? call(C::MoveUp) : plain ? call(C::Up) : std::nullopt;
    case K::Down: return k.alt ? call(C::MoveDown) : plain ? call(C::Down) : std::nullopt;
    case K::PageUp: return plain ? call(C::PageUp) : std::nullopt;
    case K::PageDown: return plain ? call(C::PageDown) : std::nullopt;
    case K::F1: return plain ? call(C::Help) : std::nullopt;
    case K::F2: return k.ctrl ? call(C::ArmDelete) : k.alt ? call(C::EraseFromCursor) : call(C::Delete);
    case K::F3: return plain ? call(C::ModeBibs) : std::nullopt;
    case K::F4: return plain ? call(C::ModeTimes) : std::nullopt;
    case K::F5: return plain ? call(C::ModeBoth) : std::nullopt;
    case K::F6: return plain ? call(C::ShowSelects) : std::nullopt;
    case K::F7: return plain ? call(C::ShowFields) : std::nullopt;
    case K::F9: return k.ctrl ? call(C::LoadChipFile) : k.alt ? call(C::ImportNumbersReplace) : call(C::LoadBothF9);
    case K::F10:
    case K::F12: return plain ? call(C::Save) : std::nullopt;
    case K::Digit:
        if (k.alt && k.digit >= 0 && k.digit <= 9) return call(C::GotoEvent, k.digit == 0 ? 10 : k.digit);
        return std::nullopt;
    case K::Letter:
        if (k.ctrl && !k.alt) {
            switch (k.letter) {
            case 'Z': return call(C::UndoDelete);
            case 'E': return call(C::Edit);
            case 'P': return call(C::InstantResult);
            default: return std::nullopt;
            }
        }
        if (k.alt && !k.ctrl) {
            switch (k.letter) {
            case 'A': return call(C::AutoAlign);
            case 'B': return call(C::SortByBib);
            case 'C': return call(C::ContinuousResults);
            case 'D': return call(C::DebugMode);
            case 'E': return call(C::EditEntry);
            case 'I': return call(C::Interpolate);
            case 'L': return call(C::Listings);
            case 'M': return call(C::MergeMode);
            case 'N': return call(C::NotFoundAdded);
            case 'S': return call(C::SelectTiming);
            case 'T': return call(C::SortByTime);
            case 'Y': return call(C::ChampionChipCommand);
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

ResultsEditorProfile workstationEditorProfile() {
    ResultsEditorProfile p;
    p.sorts = p.interpolates = p.savesAllEvents = p.loadsAllEvents = p.undoesDeletes = false;
    p.deleteWarningSetting = p.lowTimeAsks = p.failedSearchStays = p.importsFilter = false;
    p.rangeSearchData = true;
    p.pastePrintsResult = true;
    p.ctrlPPrintsResult = false;
    p.refreshFollowsCounts = false;
    return p;
}

ResultsEditorModel::ResultsEditorModel(EventResults& event, int cascadeIndex, EditorCallbacks callbacks,
                                       ResultsEditorProfile profile)
    : event_(event), cascadeIndex_(cascadeIndex), callbacks_(std::move(callbacks)), profile_(profile) {
    const int override = Settings.editResultsMode;
    if (override != EDIT_RESULTS_NONE) {
        mode_ = override;
    } else if (event_.getN_bibs() > 0) {
        const int remembered = event_.editorMode == kEditNeither ? kEditNone : event_.editorMode;
        mode_ = std::clamp(remembered, kEditNone, kEditNeither);
    } else {
        mode_ = kEditBibs;
    }
    cursor_ = event_.getAllocatedMemorySize() > 0 ? event_.editorLine : 60000;
    deleteArmed_ = profile_.deleteWarningSetting && !Settings.warnOnDelete;
}

ResultsEditorModel::~ResultsEditorModel() { closeEditBox(); }

bool ResultsEditorModel::setup() {
    RecordStore& records = recordStore();
    int firstField = 0;
    keyLength_ = 0;
    if (records.firstSearchField(firstField, keyLength_) != RecordStatus::Ok) keyLength_ = 0;
    if (keyLength_ <= 0) {
        ui::uiHost().showMessageBox(ui::BoxKind::Info, "Quoravel", kNoSearchField);
        return false;
    }
    {
        std::lock_guard lock(event_.mutex);
        event_.setFlag(kEditorOpen, true);
    }
    searchFields_.clear();
    bool bibSeen = false;
    for (int field = 1; field <= kEditorFieldScan; ++field) {
        int length = -1;
        if (records.searchLength(field, length) != RecordStatus::Ok || length <= 0) continue;
        if (!bibSeen) {
            bibSeen = true;
            bibField_ = field;
        } else searchFields_.push_back({field, length});
    }
    recordCounts();
    const int t = times();
    previousTime_ = t > 0 ? event_.getTime(t) : 0;
    clampCursor();
    noteCursor();
    seenLast_ = lastIndex();
    return true;
}

void ResultsEditorModel::closing() {
    cancelEdit();
    std::lock_guard lock(event_.mutex);
    event_.editorLine = cursor_;
    event_.editorMode = mode_;
    event_.setFlag(kEditorOpen, false);
}

int ResultsEditorModel::finishers() { return event_.getN_bibs(); }
int ResultsEditorModel::times() { return event_.getN_times(); }
int ResultsEditorModel::lastIndex() { return std::max(finishers(), times()); }
void ResultsEditorModel::recordCounts() { event_.fetchCounts(); }

const char* ResultsEditorModel::modeText(int mode) {
    switch (mode) {
    case kEditBibs: return "editing numbers";
    case kEditTimes: return "editing times: a typed time is inserted";
    case kEditBoth: return "editing numbers and times";
    default: return "not editing";
    }
}

bool ResultsEditorModel::modeKeysLocked() const {
    return Settings.editResultsMode == EDIT_RESULTS_NEITHER || Settings.editResultsMode == EDIT_RESULTS_BOTH;
}

void ResultsEditorModel::setSearchFieldLabels(std::vector<std::string> labels) { labels_ = std::move(labels); }

// ---- Painting ----

void ResultsEditorModel::setVisibleRows(int rows) {
    visibleRows_ = std::max(rows, 1);
    pageStep_ = std::max(static_cast<int>(visibleRows_ * 0.9), 1);
    clampCursor();
}

void ResultsEditorModel::clampCursor() {
    const int f = finishers(), t = times();
    cursor_ = std::clamp(cursor_, 0, std::max(f, t));
    if (mode_ == kEditBibs) cursor_ = std::min(cursor_, f);
    else if (mode_ == kEditTimes) cursor_ = std::min(cursor_, t);
    else if (mode_ == kEditBoth) cursor_ = std::min(cursor_, std::min(f, t));
    if (cursor_ < top_) top_ = cursor_;
    else if (cursor_ > top_ + visibleRows_ - 1) top_ = cursor_ - visibleRows_ + 1;
    top_ = std::max(top_, 0);
    previousTime_ = cursor_ > 0 && cursor_ <= t ? event_.getTime(cursor_) : 0;
}

int ResultsEditorModel::scrollMaximum() { return lastIndex() + pageStep_ - 1; }

EventResults* ResultsEditorModel::selectEvent() { return event_.nextSelectEvent(); }

EditorLayout ResultsEditorModel::layout(int columns) {
    EditorLayout out;
    out.timeWidth = editorTimeWidth();
    out.timeColumn = out.bibColumn + 4 + keyLength_;
    out.selectColumn = out.timeColumn + 2 + out.timeWidth;
    out.showSelectColumn = Settings.showSelects && selectEvent();
    out.fieldsColumn = out.showSelectColumn ? out.selectColumn + out.timeWidth + 2 : out.selectColumn;
    auto label = [&](size_t i, const char* fallback, int length) {
        std::string text = i < labels_.size() ? labels_[i] : fallback;
        return text.substr(0, static_cast<size_t>(std::max(length, 0)));
    };
    out.titles.push_back({0, " Place"});
    out.titles.push_back({out.bibColumn, label(0, "Bib", keyLength_)});
    out.titles.push_back({out.timeColumn, " Time"});
    if (out.showSelectColumn) out.titles.push_back({out.selectColumn, " Sel. Time"});
    if (Settings.showNames) {
        int column = out.fieldsColumn;
        for (size_t i = 0; i < searchFields_.size(); ++i) {
            const int length = searchFields_[i].second;
            if (column + length > columns) break;
            out.titles.push_back({column, label(i + 1, "", length)});
            column += length + 1;
        }
    }
    char count[24];
    std::snprintf(count, sizeof count, "%6d", times());
    out.countText = count;
    return out;
}

std::vector<EditorRow> ResultsEditorModel::rows(int top, int count, int columns) {
    std::vector<EditorRow> out;
    if (count <= 0 || top < 0) return out;
    const int f = finishers(), t = times();
    shownFinishers_ = f;
    shownTimes_ = t;
    if (top + count > std::max(f, t)) seenLast_ = std::max(f, t);
    const bool fractional = Settings.fractionalTimes;
    const int timeWidth = editorTimeWidth();
    const EditorLayout lay = layout(columns);
    const int end = top + count;
    const int fEnd = std::min(end, f), tEnd = std::min(end, t);
    std::string bibs;
    std::vector<int> records, timeValues, selectTimes;
    if (top < fEnd) {
        if (auto b = event_.getBibsInNewlyAllocatedArray(top, fEnd)) bibs = std::move(*b);
        if (Settings.showNames)
            if (auto r = event_.getFinsInNewlyAllocatedArray(top, fEnd)) records = std::move(*r);
        if (lay.showSelectColumn)
            if (auto s = event_.getSelectTimesInNewlyAllocatedArray(top, fEnd)) selectTimes = std::move(*s);
    }
    if (top < tEnd)
        if (auto v = event_.getTimesInNewlyAllocatedArray(top, tEnd)) timeValues = std::move(*v);
    // The further search fields' keys of the visible finishers, one read per field that fits.
    std::vector<std::string> fieldKeys;
    if (Settings.showNames && top < fEnd) {
        int column = lay.fieldsColumn;
        for (const auto& [field, length] : searchFields_) {
            if (column + length > columns) break;
            column += length + 1;
            std::string keys;
            if (profile_.rangeSearchData) {
                if (auto k = event_.getAllSearchData(field, top, fEnd)) keys = std::move(*k);
            } else if (recordStore().searchKeys(field, records, keys) != RecordStatus::Ok) {
                keys.clear();
            }
            fieldKeys.push_back(std::move(keys));
        }
    }
    const std::string blankBib(static_cast<size_t>(std::max(keyLength_, 0)), ' ');
    const std::string blankTime(static_cast<size_t>(timeWidth), ' ');
    for (int i = top; i < end; ++i) {
        EditorRow row;
        row.place = i + 1;
        char place[24];
        std::snprintf(place, sizeof place, "%5u:", static_cast<unsigned>(i + 1));
        row.placeText = place;
        const size_t k = static_cast<size_t>(i - top);
        const size_t at = k * static_cast<size_t>(keyLength_);
        row.bibText = i < fEnd && at + blankBib.size() <= bibs.size() ? bibs.substr(at, blankBib.size()) : blankBib;
        row.timeText = i < tEnd && k < timeValues.size() ? editorTimeText(timeValues[k], fractional) : blankTime;
        if (lay.showSelectColumn && i < fEnd)
            row.selectText = editorTimeText(k < selectTimes.size() ? std::max(selectTimes[k], 0) : 0, fractional);
        if (i < fEnd && (k >= records.size() || records[k] >= 0)) {
            for (size_t f = 0; f < fieldKeys.size(); ++f) {
                const size_t length = static_cast<size_t>(searchFields_[f].second);
                if ((k + 1) * length > fieldKeys[f].size()) break;
                row.fieldsText += fieldKeys[f].substr(k * length, length) + " ";
            }
        }
        const bool onCursor = i == cursor_;
        if (onCursor) {
            row.placeHighlight = mode_ == kEditNeither;
            row.bibHighlight = !aligning_ && editsBibs(mode_);
            row.timeHighlight = !aligning_ && editsTimes(mode_);
            row.fieldsHighlight = !row.fieldsText.empty();
        }
        if (aligning_) {
            row.timeHighlight = alignFirst_ > 0 && row.place >= alignFirst_ && row.place <= alignLast_;
            row.selectHighlight = i == alignSelectRow_;
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<std::string> ResultsEditorModel::statusLines() {
    std::vector<std::string> out;
    if (Settings.instantResults) out.push_back("Alt-C: Continuous Results");
    if (event_.selectTiming()) out.push_back("Select timing on");
    if (Settings.notFoundAdded) out.push_back("'Not found' runners added to database");
    if (Settings.mergeMode) out.push_back("Merge in effect.  All events checked");
    if (!insertionNote_.empty()) out.push_back(insertionNote_);
    if (!message_.empty()) out.push_back(takeMessage());
    if (const int n = newBelow(); n > 0) out.push_back(std::to_string(n) + " new below (Ctrl+End)");
    return out;
}

int ResultsEditorModel::newBelow() {
    if (followsEnd_) return 0;
    return std::max(lastIndex() - seenLast_, 0);
}

std::string ResultsEditorModel::takeMessage() { return std::exchange(message_, {}); }

const char* ResultsEditorModel::keyBarText() {
    return "F2: Delete   F3: Numbers   F4: Times   F5:  Nos & Times   F6: Select Event   F7: Fields   F9: Load   "
           "F10: Save";
}

// ---- The in-place edit ----

void ResultsEditorModel::closeEditBox() {
    if (edit_.open && setCellFlag_) {
        cellEditorOpen = false;
        setCellFlag_ = false;
    }
    edit_ = {};
}

void ResultsEditorModel::cancelEdit() {
    closeEditBox();
    if (pendingInsertion_ > 0) {
        if (editsBibs(mode_)) event_.deleteFin(pendingInsertion_);
        if (editsTimes(mode_)) event_.deleteTime(pendingInsertion_);
        pendingInsertion_ = 0;
    }
}

void ResultsEditorModel::openEdit(bool inserting) {
    if (mode_ == kEditNeither) return;
    closeEditBox();
    if (mode_ == kEditNone || cursor_ < 0) return;
    const int f = finishers(), t = times();
    const EditorLayout lay = layout(1 << 20);
    const int timeWidth = lay.timeWidth;
    EditorInPlaceEdit e;
    e.inserting = inserting;
    e.screenRow = cursor_ + 1 - top_;
    std::string bib, time;
    if (!inserting) {
        if (cursor_ < f) {
            event_.getBib(cursor_ + 1, bib);
            bib.erase(0, bib.find_first_not_of(' ') == std::string::npos ? bib.size() : bib.find_first_not_of(' '));
        }
        if (cursor_ < t) time = editorTimeText(event_.getTime(cursor_ + 1), Settings.fractionalTimes);
    }
    if (mode_ == kEditTimes) {
        if (cursor_ > t) return;
        e.column = lay.timeColumn;
        e.widthCells = timeWidth + 1;
        e.tall = !inserting;
        e.textLimit = timeWidth + 2;
        e.text = time;
    } else if (mode_ == kEditBibs) {
        if (cursor_ > f) return;
        e.column = lay.bibColumn;
        e.widthCells = keyLength_ + 1;
        e.textLimit = keyLength_ + 2;
        e.text = bib;
    } else {
        if (cursor_ > f || cursor_ > t) return;
        e.column = lay.bibColumn;
        e.widthCells = inserting ? keyLength_ + 6 + timeWidth : keyLength_ + 4 + timeWidth + 1;
        e.textLimit = keyLength_ + 4 + timeWidth + 2;
        e.text = bib.empty() && time.empty() ? std::string() : bib + "   " + time;
    }
    e.open = true;
    edit_ = e;
    if (!cellEditorOpen.exchange(true)) setCellFlag_ = true;
}

void ResultsEditorModel::setCommandLineText(std::string text) {
    if (text.size() > kEditorLineLimit) text.resize(kEditorLineLimit);
    commandLine_ = std::move(text);
}

void ResultsEditorModel::setInPlaceText(std::string text) {
    if (edit_.textLimit > 0 && text.size() > static_cast<size_t>(edit_.textLimit))
        text.resize(static_cast<size_t>(edit_.textLimit));
    edit_.text = std::move(text);
}

EditorAction ResultsEditorModel::typeLine(const std::string& line) {
    setCommandLineText(line);
    return command(EditorCommand::Return);
}

// ---- Messages ----

void ResultsEditorModel::warning(const std::string& text) {
    ui::uiHost().showMessageBox(Settings.lockKeyboard ? ui::BoxKind::Siren : ui::BoxKind::Warning, "Quoravel", text);
}

void ResultsEditorModel::info(const std::string& text) {
    ui::uiHost().showMessageBox(ui::BoxKind::Info, "Quoravel", text);
}

// ---- Modes and cursor ----

void ResultsEditorModel::setMode(int mode) {
    if (modeKeysLocked()) return;
    cancelEdit();
    if ((mode == kEditTimes || mode == kEditBoth) && event_.selectTiming() && internalTimerRunning()) mode = kEditBibs;
    mode_ = mode;
}

void ResultsEditorModel::moveUp(EditorAction& action) {
    if (pendingInsertion_ > 0) {
        cancelEdit();
        --cursor_;
    } else if (edit_.open) {
        bool repaint = true;
        returnLine(repaint);
        cursor_ = std::max(cursor_ - 2, 0);
        clampCursor();
        openEdit(false);
        action.openInPlaceEdit = edit_.open;
    } else {
        --cursor_;
    }
    cursor_ = std::max(cursor_, 0);
}

void ResultsEditorModel::moveDown(EditorAction& action) {
    if (pendingInsertion_ > 0) {
        cancelEdit();
        ++cursor_;
    } else if (edit_.open) {
        bool repaint = true;
        returnLine(repaint);
        clampCursor();
        openEdit(false);
        action.openInPlaceEdit = edit_.open;
    } else {
        ++cursor_;
    }
}

// ---- Delete, undo, erase, move ----

void ResultsEditorModel::deleteAtCursor() {
    if (!deleteArmed_) {
        const ui::BoxAnswer answer = ui::uiHost().showMessageBox(
            ui::BoxKind::YesNoDefaultNo, "Quoravel",
            "(After response, use Ctrl-F2 if you want\nto remove this warning message.)\n\nDo you really want to "
            "delete this bib and/or time?");
        if (answer != ui::BoxAnswer::Yes) return;
    }
    const int place = cursor_ + 1;
    undo_ = {};
    undo_.place = place;
    if (editsBibs(mode_) && place <= finishers()) {
        undo_.bib = event_.getFin(place);
        event_.deleteFin(place);
    }
    if (editsTimes(mode_) && place <= times()) {
        undo_.time = event_.getTime(place);
        event_.deleteTime(place);
    }
    recordCounts();
    closeEditBox();
}

void ResultsEditorModel::undoDelete() {
    if (undo_.insertion) {
        undoInsertion();
        return;
    }
    if (undo_.bib) {
        if (undo_.place > finishers()) event_.setFin(*undo_.bib);
        else event_.insertFin(undo_.place, *undo_.bib);
    }
    if (undo_.time) {
        if (undo_.place > times()) event_.setTime(*undo_.time);
        else event_.insertTime(undo_.place, *undo_.time);
    }
    if (undo_.place > 0) cursor_ = undo_.place;
    undo_ = {};
    recordCounts();
}

void ResultsEditorModel::undoInsertion() {
    const int place = undo_.place;
    // Only while the entry still stands where it was typed.
    const bool bibThere = !undo_.bib || (place <= finishers() && event_.getFin(place) == *undo_.bib);
    const bool timeThere = !undo_.time || (place <= times() && event_.getTime(place) == *undo_.time);
    if (place <= 0 || !bibThere || !timeThere) {
        info("The entry typed last has moved since; nothing was taken out.");
    } else {
        if (undo_.bib) event_.deleteFin(place);
        if (undo_.time) event_.deleteTime(place);
        cursor_ = place - 1;
        message_ = "The entry typed at place " + std::to_string(place) + " was taken out again.";
    }
    undo_ = {};
    insertionNote_.clear();
    recordCounts();
}

void ResultsEditorModel::eraseFromCursor() {
    if (ui::uiHost().showMessageBox(ui::BoxKind::YesNo, "Quoravel", "Okay to erase from highlight on?") !=
        ui::BoxAnswer::Yes)
        return;
    const int n = cursor_;
    if (editsBibs(mode_) && n < finishers()) event_.setN_bibs(n, true);
    if (editsTimes(mode_)) {
        std::lock_guard lock(event_.mutex);
        std::vector<int>& timing = ResultsAccess::timing(event_);
        if (!timing.empty() && n < timing[0]) {
            std::fill(timing.begin() + n + 1, timing.begin() + timing[0] + 1, 0);
            timing[0] = n;
        }
        event_.changed |= kTimesChanged;
    }
    recordCounts();
}

void ResultsEditorModel::moveRow(bool down) {
    cancelEdit();
    const int c = cursor_;
    std::lock_guard lock(event_.mutex);
    const int f = event_.getN_bibs(), t = event_.getN_times();
    auto swapFins = [&](int a, int b) {
        const int ra = event_.getFin(a);
        event_.setFin(a, event_.getFin(b));
        event_.setFin(b, ra);
    };
    auto swapTimes = [&](int a, int b) {
        const int ta = event_.getTime(a);
        event_.setTime(a, event_.getTime(b));
        event_.setTime(b, ta);
    };
    if (down) {
        if (editsBibs(mode_)) {
            if (f <= 0 || c + 1 >= f) return;
            swapFins(c + 1, c + 2);
        }
        if (editsTimes(mode_)) {
            if (t <= 0 || c + 1 >= t) return;
            swapTimes(c + 1, c + 2);
        }
        ++cursor_;
    } else {
        if (c == 0 || c >= f) return;
        if (editsBibs(mode_) && f > 0) swapFins(c, c + 1);
        if (editsTimes(mode_) && t > c) swapTimes(c, c + 1);
        --cursor_;
        event_.changed |= kFinishOrderChanged | kTimesChanged;
    }
    event_.fetchCounts();
}

// ---- Alignment ----

std::string alignQuestionText(const AlignQuestion& q, bool fractional) {
    using Kind = AlignQuestion::Kind;
    switch (q.kind) {
    case Kind::NoGoodPlaceYet:
        return "Problem with Highlighted Time.\nReturn and start again at a good select time or skip this problem?";
    case Kind::BadSelectTime:
        return "Problem with highlighted select time.\nReturn (Cancel) and fix or skip (S) this problem?";
    case Kind::SuspiciousLate:
        return "Highlighted select time is suspicious.\nWe'll ignore it.  Okay?  Press Cancel to quit";
    case Kind::InsertTimes: {
        std::string time;
        if (fractional) {
            char text[32];
            const int t = std::max(q.time, 0);
            std::snprintf(text, sizeof text, "%02d:%02d.%02d", t / 6000 % 60, t / 100 % 60, t % 100);
            time = text;
        } else {
            time = editorTimeText(q.time, false);
        }
        if (q.gap == 1) return "Okay to insert a time of " + time + " just past the highlighted time?";
        return "Okay to insert " + std::to_string(q.gap) + " times of " + time + " just past the highlighted time?";
    }
    case Kind::SuspiciousEarly: return "Highlighted select time is suspicious.\nSkip this problem?  Cancel to quit.";
    case Kind::ExtraWithoutMatch:
        return "Extra times.  No matching select time.\nSkip the problem or Cancel to go back and fix.";
    case Kind::ExtraTimes:
        return "Highlighted times are extra.\nDelete them? (Okay), Insert bandits (I) or Skip this problem (S).  "
               "Cancel to quit.";
    case Kind::Done: return "Done with automatic alignment";
    }
    return {};
}

std::pair<bool, bool> alignQuestionButtons(const AlignQuestion& q) {
    using Kind = AlignQuestion::Kind;
    switch (q.kind) {
    case Kind::NoGoodPlaceYet:
    case Kind::BadSelectTime:
    case Kind::SuspiciousEarly:
    case Kind::ExtraWithoutMatch: return {false, true};
    case Kind::ExtraTimes: return {true, true};
    default: return {false, false};
    }
}

EditorAction ResultsEditorModel::runAlignment(bool interpolate) {
    EditorAction action;
    action.repaint = true;
    if (!Settings.showSelects) Settings.showSelects = true;
    if (event_.select) {
        info("This IS a select event.");
        Settings.showSelects = false;
        return action;
    }
    EventResults* select = selectEvent();
    if (!select) {
        info("There is no matching select event");
        return action;
    }
    if (interpolate) {
        if (ui::uiHost().showMessageBox(ui::BoxKind::YesNo, "Quoravel", "Going to do interpolation. Okay?") !=
            ui::BoxAnswer::Yes)
            return action;
        const InterpolationOutcome outcome = interpolateFromSelect(event_, *select);
        using Kind = InterpolationOutcome::Kind;
        char text[160];
        switch (outcome.kind) {
        case Kind::TooFew: info("Too few results to interpolate"); break;
        case Kind::DuplicateSelects:
            std::snprintf(text, sizeof text, "Duplicate selects at places %u and %u.",
                          static_cast<unsigned>(outcome.first), static_cast<unsigned>(outcome.second));
            info(text);
            break;
        case Kind::SelectTimesOutOfOrder:
            std::snprintf(text, sizeof text, "Select time for place %u not in order.",
                          static_cast<unsigned>(outcome.first));
            info(text);
            break;
        case Kind::PlacesOutOfOrder:
            std::snprintf(text, sizeof text,
                          "Select places out of order at place %u in select event or place %u in event",
                          static_cast<unsigned>(outcome.first), static_cast<unsigned>(outcome.second));
            info(text);
            break;
        case Kind::Done: {
            std::lock_guard lock(event_.mutex);
            event_.changed |= kTimesChanged;
            break;
        }
        }
        recordCounts();
        return action;
    }
    aligning_ = true;
    const int tolerance = Settings.maxSelectDifference * 100;
    const bool fractional = Settings.fractionalTimes;
    AlignAsk ask = [&](const AlignQuestion& q) {
        cursor_ = q.cursor;
        alignFirst_ = q.rangeFirst;
        alignLast_ = q.rangeLast;
        alignSelectRow_ = q.selectPlace - 1;
        clampCursor();
        if (callbacks_.showAlignment) callbacks_.showAlignment();
        if (q.kind == AlignQuestion::Kind::Done) {
            info(alignQuestionText(q, fractional));
            return kAlignOk;
        }
        return callbacks_.align ? callbacks_.align(q) : kAlignCancel;
    };
    cursor_ = autoAlign(event_, *select, cursor_, tolerance, ask);
    aligning_ = false;
    alignFirst_ = alignLast_ = 0;
    alignSelectRow_ = -1;
    recordCounts();
    return action;
}

// ---- Other commands ----

EditorAction ResultsEditorModel::instantResult() {
    cancelEdit();
    EditorAction action;
    int place = cursor_ - (entryAdded_ ? 1 : 0);
    const int f = finishers();
    if (place > f) return action;
    if (place != f) ++place;
    if (place >= 1) action.instantPrint = std::make_pair(place, event_.getFin(place));
    entryAdded_ = false;
    return action;
}

EditorAction ResultsEditorModel::editEntry() {
    EditorAction action;
    action.openEntry = cursor_ + 1 <= finishers() ? event_.getFin(cursor_ + 1) : -1;
    return action;
}

std::string& ResultsEditorModel::chipCommandText() {
    static std::string text;
    return text;
}

EditorAction ResultsEditorModel::deviceCommand(EditorCommand command, int argument) {
    using Kind = ResultsEditorDevice::Kind;
    EditorAction action;
    switch (command) {
    case EditorCommand::ChampionChipCommand: {
        if (!device_) {
            warning("A serial port must be opened for communication with the Chip system");
            break;
        }
        if (device_->kind() != Kind::ChampionChip) break;
        std::optional<std::string> text =
            ui::uiHost().inputLine("ChampionChip command", "Enter ChampionChip CC-Talk Command:", chipCommandText(),
                                   static_cast<int>(kChipCommandLimit));
        if (!text) break;
        if (text->size() > kChipCommandLimit) text->resize(kChipCommandLimit);
        chipCommandText() = *text;
        device_->sendChipCommand(*text);
        break;
    }
    case EditorCommand::WtResend:
        if (device_ && device_->kind() == Kind::WinningTime) device_->resendData();
        break;
    case EditorCommand::WtSetClock:
        if (device_ && device_->kind() == Kind::WinningTime) device_->setClock();
        break;
    case EditorCommand::DeviceMode:
        if (device_ && device_->kind() != Kind::Other) device_->setDeviceMode(argument);
        action.repaint = true;
        break;
    default: break;
    }
    return action;
}

int ResultsEditorModel::appendRow() {
    const int f = finishers(), t = times();
    switch (mode_) {
    case kEditBibs: return f;
    case kEditTimes: return t;
    case kEditBoth: return std::min(f, t);
    default: return std::max(f, t);
    }
}

void ResultsEditorModel::followEnd() {
    if (!followsEnd_ || edit_.open || pendingInsertion_ > 0) return;
    cursor_ = appendRow();
    clampCursor();
    seenLast_ = lastIndex();  // the rows scroll with the cursor
}

void ResultsEditorModel::noteCursor() {
    followsEnd_ = !edit_.open && pendingInsertion_ == 0 && !aligning_ && cursor_ == appendRow();
    if (followsEnd_) seenLast_ = lastIndex();
}

EditorAction ResultsEditorModel::command(EditorCommand command, int argument) {
    const bool wasOpen = edit_.open;
    // Reads that arrived since the last refresh: a cursor on the append row is still on it,
    // so a typed entry appends as the timer meant.
    followEnd();
    followsEnd_ = false;
    EditorAction action = runCommand(command, argument);
    if (wasOpen && !edit_.open) action.closeInPlaceEdit = true;
    if (!action.commandLine) action.commandLine = commandLine_;
    clampCursor();
    noteCursor();
    return action;
}

EditorAction ResultsEditorModel::runCommand(EditorCommand command, int argument) {
    using C = EditorCommand;
    EditorAction action;
    action.repaint = true;
    switch (command) {
    case C::Return: return returnKey();
    case C::Exit:
        cancelEdit();
        action.closeInPlaceEdit = true;
        action.close = true;
        break;
    case C::Home:
    case C::EditCancelled:
        cancelEdit();
        action.closeInPlaceEdit = true;
        break;
    case C::Up: moveUp(action); break;
    case C::Down: moveDown(action); break;
    case C::PageDown:
    case C::PageUp:
        cancelEdit();
        action.closeInPlaceEdit = true;
        cursor_ = std::max(cursor_ + (command == C::PageDown ? pageStep_ : -pageStep_), 0);
        break;
    case C::First:
    case C::Last:
        cancelEdit();
        action.closeInPlaceEdit = true;
        cursor_ = command == C::First ? 0 : lastIndex();
        break;
    case C::ModeBibs: setMode(kEditBibs); break;
    case C::ModeTimes: setMode(kEditTimes); break;
    case C::ModeBoth: setMode(kEditBoth); break;
    case C::ShowSelects:
        cancelEdit();
        Settings.showSelects = !Settings.showSelects;
        break;
    case C::ShowFields: Settings.showNames = !Settings.showNames; break;
    case C::Delete: deleteAtCursor(); break;
    case C::ArmDelete:
        deleteArmed_ = !deleteArmed_;
        warning(deleteArmed_ ? "F2: Delete armed" : "F2: Delete disarmed");
        break;
    case C::UndoDelete:
        if (profile_.undoesDeletes) undoDelete();
        break;
    case C::EraseFromCursor: eraseFromCursor(); break;
    case C::Edit:
        openEdit(false);
        action.openInPlaceEdit = edit_.open;
        break;
    case C::Insert:
        insertPlaceholder();
        action.openInPlaceEdit = edit_.open;
        break;
    case C::MoveUp: moveRow(false); break;
    case C::MoveDown: moveRow(true); break;
    case C::SortByBib:
    case C::SortByTime: {
        if (!profile_.sorts) {
            info(command == C::SortByBib ? "Sort by bib can only be done from QVServer."
                                         : "Sort by time can only be done from QVServer.");
            break;
        }
        const int result = command == C::SortByBib ? event_.sortByBib() : event_.sortByTime();
        if (result == kResultsCountsDiffer) warning("Can only sort if you have the\nsame number of bibs as times");
        else if (result == kResultsEmpty) warning("Can't sort empty times");
        recordCounts();
        break;
    }
    case C::AutoAlign: return runAlignment(false);
    case C::Interpolate:
        if (!profile_.interpolates) {
            Settings.showSelects = !event_.select;
            if (event_.select) info("This IS a select event.");
            break;
        }
        return runAlignment(true);
    case C::SelectTiming: {
        bool on;
        {
            std::lock_guard lock(event_.mutex);
            event_.setFlag(kSelectTiming, !event_.selectTiming());
            on = event_.selectTiming();
        }
        if (on) mode_ = kEditBibs;
        break;
    }
    case C::MergeMode: Settings.mergeMode = !Settings.mergeMode; break;
    case C::NotFoundAdded:
        cancelEdit();
        Settings.notFoundAdded = !Settings.notFoundAdded;
        break;
    case C::ContinuousResults: Settings.instantResults = !Settings.instantResults; break;
    case C::InstantResult: return instantResult();
    case C::AutoRefresh: Settings.autoRefresh = !Settings.autoRefresh; break;
    case C::DebugMode:
        debugMode_ = !debugMode_;
        action.debugWindow = debugMode_;
        break;
    case C::EditEntry: return editEntry();
    case C::Listings:
        cancelEdit();
        action.listings = true;
        break;
    case C::Results: action.results = true; break;
    case C::Help: action.helpTopic = kHelpTopic; break;
    case C::GotoEvent:
        if (argument < 1) return {};
        cancelEdit();
        action.close = true;
        action.openEvent = argument;
        break;
    case C::ChipAutoLoad: Settings.championChipAutoLoad = !Settings.championChipAutoLoad; break;
    case C::ChipMode: break;
    case C::ChampionChipCommand:
    case C::WtResend:
    case C::WtSetClock:
    case C::DeviceMode: return deviceCommand(command, argument);
    default: return fileCommand(command);
    }
    return action;
}

std::optional<EditorAction> ResultsEditorModel::key(const EditorKeyPress& key) {
    const std::optional<EditorCommandCall> call = editorCommandForKey(key);
    if (!call) return std::nullopt;
    if (call->command == EditorCommand::InstantResult && !profile_.ctrlPPrintsResult) return std::nullopt;
    return command(*call);
}

// ---- Mouse ----

// A click, the wheel or the scroll bar moves the cursor: from where the append row is now,
// and afterwards the cursor follows that row or not by where it stands.
struct ResultsEditorCursorMove {
    ResultsEditorModel& m;
    explicit ResultsEditorCursorMove(ResultsEditorModel& model) : m(model) {
        m.followEnd();
        m.followsEnd_ = false;
    }
    ~ResultsEditorCursorMove() {
        m.clampCursor();
        m.noteCursor();
    }
    ResultsEditorCursorMove(const ResultsEditorCursorMove&) = delete;
    ResultsEditorCursorMove& operator=(const ResultsEditorCursorMove&) = delete;
};

EditorAction ResultsEditorModel::leftClick(int row, int column) {
    ResultsEditorCursorMove moving(*this);
    EditorAction action;
    action.repaint = true;
    action.closeInPlaceEdit = edit_.open;
    cancelEdit();
    cursor_ = std::max(row + top_ - 1, 0);
    if (mode_ == kEditNeither) return action;
    if (event_.selectTiming()) {
        mode_ = kEditBibs;
        return action;
    }
    if (Settings.editResultsMode == EDIT_RESULTS_BOTH) return action;
    const EditorLayout lay = layout(1 << 20);
    if (column < lay.bibColumn) mode_ = kEditBoth;
    else if (column < lay.timeColumn) mode_ = kEditBibs;
    else if (column < lay.selectColumn) mode_ = kEditTimes;
    else mode_ = kEditBoth;
    return action;
}

EditorAction ResultsEditorModel::doubleClick(int row, int) {
    ResultsEditorCursorMove moving(*this);
    if (edit_.open) {
        bool repaint = true;
        returnLine(repaint);
    }
    cursor_ = std::max(row + top_ - 1, 0);
    EditorAction action = editEntry();
    action.repaint = true;
    action.closeInPlaceEdit = true;
    return action;
}

EditorPopup ResultsEditorModel::rightClick(int row, int column) {
    if (row + top_ - 1 != cursor_) return EditorPopup::None;
    const EditorLayout lay = layout(1 << 20);
    if (mode_ == kEditBibs && column >= 6 && column < lay.timeColumn) return EditorPopup::Bibs;
    if (mode_ == kEditTimes && column >= lay.timeColumn && column <= lay.selectColumn) return EditorPopup::Times;
    if (mode_ == kEditBoth) return EditorPopup::Both;
    return EditorPopup::None;
}

EditorAction ResultsEditorModel::wheel(bool awayFromUser) {
    ResultsEditorCursorMove moving(*this);
    EditorAction action;
    action.closeInPlaceEdit = edit_.open;
    cancelEdit();
    cursor_ += awayFromUser ? -1 : 1;
    if (cursor_ < 0) {
        cursor_ = 0;
        return action;
    }
    action.repaint = true;
    return action;
}

EditorAction ResultsEditorModel::scrollTo(int position) {
    ResultsEditorCursorMove moving(*this);
    EditorAction action;
    action.closeInPlaceEdit = edit_.open;
    cancelEdit();
    cursor_ = std::max(position, 0);
    action.repaint = true;
    return action;
}

// ---- Refresh ----

bool ResultsEditorModel::refreshTick() {
    const int before = cursor_;
    // The workstation asks the server for counts only when "Auto refresh" says so.
    if (profile_.refreshFollowsCounts) followEnd();
    const bool followed = cursor_ != before;
    if (Settings.autoRefresh && !edit_.open && !cellEditorOpen.load()) {
        const int changed = event_.countsChanged();
        if (changed == 2) {
            countsLost_ = true;
            return false;
        }
        if (changed == 1) {
            if (editsBibs(mode_)) cursor_ = finishers();
            else if (mode_ == kEditTimes) cursor_ = times();
            clampCursor();
            noteCursor();
            return true;
        }
    }
    // Reads stored meanwhile show without moving the cursor (unless it follows the end).
    if (!profile_.refreshFollowsCounts) return followed;
    return followed || finishers() != shownFinishers_ || times() != shownTimes_;
}

#include "racedb/results_editor_model.h"

#include "core/internal_clock.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kNoSearchField =
    "Can not edit results since you do not have a numberfield defined as a search field";

bool internalTimerRunning() { return internalTimer.load() != 0; }

}  // namespace

class ResultsEditorModel::CountsHeld {
public:
    explicit CountsHeld(ResultsEditorModel& model) : model_(model) {
        auto lock = model.event_.hold();
        model.heldCounts_ = std::pair(model.event_.shownFinishers, model.event_.shownTimes);
    }
    ~CountsHeld() { model_.heldCounts_.reset(); }
    CountsHeld(const CountsHeld&) = delete;
    CountsHeld& operator=(const CountsHeld&) = delete;

private:
    ResultsEditorModel& model_;
};

ResultsEditorModel::CountsAsked::CountsAsked(ResultsEditorModel& model) : model_(model), asked_(!model.heldCounts_) {
    if (!asked_) return;
    const int finishers = model.event_.getN_bibs();
    model.heldCounts_ = std::pair(finishers, model.event_.getN_times());
}

ResultsEditorModel::CountsAsked::~CountsAsked() {
    if (asked_) model_.heldCounts_.reset();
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
        auto lock = event_.hold();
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
    const CountsHeld counts(*this);
    clampCursor();
    noteCursor();
    seenLast_ = lastIndex();
    return true;
}

void ResultsEditorModel::closing() {
    cancelEdit();
    auto lock = event_.hold();
    event_.editorLine = cursor_;
    event_.editorMode = mode_;
    event_.setFlag(kEditorOpen, false);
}

int ResultsEditorModel::finishers() { return heldCounts_ ? heldCounts_->first : event_.getN_bibs(); }
int ResultsEditorModel::times() { return heldCounts_ ? heldCounts_->second : event_.getN_times(); }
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

// ---- Rows in view ----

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

EventResults* ResultsEditorModel::selectEvent() {
    for (EventResults* e : raceEvents().after(&event_))
        if (e->select) return e;
    return nullptr;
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
        // Only the placeholder itself, wherever reads and other desks moved it since: never
        // what stands at its place now.
        ResultsStore::EditorEdit edit;
        edit.kind = ResultsStore::EditKind::RemovePlaceholder;
        edit.place = pendingInsertion_;
        edit.halves = pendingHalves_;
        pendingInsertion_ = 0;
        const ResultsStore::EditDone done = event_.editPlaces(edit);
        painted_.reset();
        if (done.status == ResultsStore::EntryStatus::SplitsPair)
            refused("Taking out the inserted row (type a number into it instead)", done.place);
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
    // The cell's place as it opens: what a line typed in it names.
    editSeen_ = {};
    if (cursor_ < f) editSeen_.record = event_.getFin(cursor_ + 1);
    if (cursor_ < t) editSeen_.time = event_.getTime(cursor_ + 1);
    std::string bib, time;
    if (!inserting) {
        if (cursor_ < f) {
            event_.getBib(cursor_ + 1, bib);
            bib.erase(0, bib.find_first_not_of(' ') == std::string::npos ? bib.size() : bib.find_first_not_of(' '));
        }
        if (editSeen_.time) time = editorTimeText(*editSeen_.time, Settings.fractionalTimes);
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
    const CountsAsked counts(*this);
    cursor_ = appendRow();
    clampCursor();
    seenLast_ = lastIndex();  // the rows scroll with the cursor
}

void ResultsEditorModel::noteCursor() {
    followsEnd_ = !edit_.open && pendingInsertion_ == 0 && !aligning_ && cursor_ == appendRow();
    if (followsEnd_) seenLast_ = lastIndex();
}

// ---- Refresh ----

bool ResultsEditorModel::refreshTick() {
    const int before = cursor_;
    if (profile_.refreshFollowsCounts) followEnd();
    const bool followed = cursor_ != before;
    // The workstation asks the server for its counts on every tick, so that its rows follow the
    // server's event within a second whatever "Auto refresh" says.
    const bool askCounts = Settings.autoRefresh || !profile_.refreshFollowsCounts;
    if (askCounts && !edit_.open && !cellEditorOpen.load()) {
        const int changed = event_.countsChanged();
        if (changed == 2) {
            countsLost_ = true;
            return false;
        }
        if (changed == 1 && Settings.autoRefresh) {
            const CountsHeld counts(*this);
            if (editsBibs(mode_)) cursor_ = finishers();
            else if (mode_ == kEditTimes) cursor_ = times();
            clampCursor();
            noteCursor();
            return true;
        }
        if (changed == 1) {
            // A cursor on the append row stays on it; one elsewhere stays, the rows counted below.
            const CountsHeld counts(*this);
            followEnd();
            return true;
        }
    }
    // Reads stored meanwhile show without moving the cursor (unless it follows the end).
    if (!profile_.refreshFollowsCounts) return followed;
    return followed || finishers() != shownFinishers_ || times() != shownTimes_;
}

/*
 * Turns mouse input, given in character cells, into a new cursor row, an edit mode or a pop-up
 * choice. The handlers that move the cursor hold a guard object for their whole body; they set the
 * cursor roughly, and the guard's destructor clamps it on every return path. The returned action
 * tells the window what to repaint, close or open.
 */
#include "racedb/results_editor_model.h"

#include "core/settings.h"
#include "racedb/results_store.h"

#include <algorithm>

// ---- Mouse ----

// A click, the wheel or the scroll bar moves the cursor: from where the append row is now,
// and afterwards the cursor follows that row or not by where it stands.
struct ResultsEditorCursorMove {
    ResultsEditorModel& m;
    explicit ResultsEditorCursorMove(ResultsEditorModel& model) : m(model) {
        m.followEnd();
        m.followsEnd_ = false;
    }
    // Runs after the handler has set its mode, so the clamp uses the new mode's limits.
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
    // Read before cancelEdit(), so it tells whether a box was open when the click came.
    action.closeInPlaceEdit = edit_.open;
    cancelEdit();
    // Row 1 is the first row under the titles: with top_ 10, row 3 gives index 12. Row 0 with top_
    // 0 would give -1, hence the floor.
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
    // The open edit is entered before the cursor moves, because a typed line goes to the cursor's
    // place.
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
    // A right click leaves the cursor alone and opens a menu only on its row.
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
    // A notch up from index 0 gives -1: the cursor returns to 0 and no repaint is asked.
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

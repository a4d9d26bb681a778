/*
 * Edits one text file with keyword completion, its own undo of many steps, search and replace, and
 * printing, and registers the menu for it. What the surroundings must do or allow comes in as
 * optional callbacks of profile_, each tested before it is called. Undo rests on shownText_, the
 * text as last recorded: EvTextChanged() compares it with the control and stores the older text as
 * a step. Changes made by the code itself raise editDepth_, mostly through beginEdit() and
 * endEdit(), so that their text events are not recorded again. Both saves run through saveUnder(),
 * and keys pass EvCharHook() before EvChar().
 */
#include "ui/editor/edit_file.h"

#include "core/help.h"
#include "listing/listing_loader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/text_files.h"
#include "core/ui_host.h"
#include "listing/listing_editing.h"
#include "platform/atomic_file.h"
#include "ui/base/command_ids.h"
#include "ui/base/menus.h"
#include "ui/output/window_printout.h"
#include "ui/base/text_drawing.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <filesystem>
#include <wx/weakref.h>

namespace {

constexpr int kValueColumn = 20;
// The list is made no taller than this many rows plus one; further matches are reached by
// scrolling.
constexpr int kMaxListRows = 15;
// Undo keeps at most this many steps, and their texts at most this many characters together
// (a large file keeps fewer steps).
constexpr size_t kUndoSteps = 100;
// Each step holds the whole text: a file of 1,000,000 characters keeps 4 steps, and a fifth drops
// the oldest.
constexpr size_t kUndoCharacters = 4'000'000;

// Returns an empty string on cancel. The start folder is the race folder whatever the path of the
// current file, of which only the name is offered.
std::string defaultSaveName(wxWindow* parent, const std::string& current) {
    wxFileDialog dialog(parent, "Save File As", WxUiHost::toWx(raceFolder),
                        WxUiHost::toWx(std::filesystem::path(current).filename().string()),
                        "No extension (*.)|*.|Race listing files (*.lst)|*.lst|Quoravel macros (*.qvm)|*.qvm|"
                        "Text files (*.txt)|*.txt|All files (*)|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    return WxUiHost::fromWx(dialog.GetPath());
}

// The first place where the two texts differ.
long firstDifference(const wxString& a, const wxString& b) {
    // When one text begins with the other, the result is the shorter length: "abc" and "abcd" give
    // 3.
    const size_t n = std::min(a.length(), b.length());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return static_cast<long>(i);
}

}  // namespace

void registerEditFileMenu() {
    // Makes repeated calls harmless: the resource is registered once per run.
    static bool registered = false;
    if (registered) return;
    registered = true;
    using namespace menu_items;
    MenuResource r;
    r.id = MENU_TEXT_EDITOR;
    r.groups[GROUP_EDIT] = {
        sub("&Edit",
            {
                item(CM_EDIT_UNDO, "&Undo"),
                separator(),
                item(CM_EDIT_CUT, "Cu&t"),
                item(CM_EDIT_COPY, "&Copy"),
                item(CM_EDIT_PASTE, "&Paste"),
                item(CM_EDIT_DELETE, "&Delete"),
                item(CM_EDIT_CLEAR, "C&lear All"),
                separator(),
                item(CM_EDIT_SELECT_ALL, "Select &All"),
            }),
        sub("&Search",
            {
                item(CM_EDIT_FIND, "&Find...\tCtrl+F"),
                item(CM_EDIT_REPLACE, "&Replace...\tCtrl+H"),
                item(CM_EDIT_FIND_NEXT, "&Next\tF3"),
            }),
    };
    // The editor's event table has no entries for the commands of this group, so they must be
    // handled elsewhere; those of the Edit group above are its own.
    r.groups[GROUP_CONTAINER] = {
        sub("&Database", {item(CM_EDITOR_ENTER_EDIT_NAMES, "&Enter/Edit Names"),
                          item(CM_EDITOR_BROWSE_DATABASE, "&Browse database")}),
        sub("&Listings", {item(CM_REPORTS, "&Reports")}),
        item(CM_RESULTS, "&Results"),
        item(CM_ONLINE_MENU, "Online"),
    };
    registerMenuResource(std::move(r));
}

std::string (*EditFile::chooseSaveName)(wxWindow*, const std::string&) = defaultSaveName;

// clang-format off
wxBEGIN_EVENT_TABLE(EditFile, wxWindow)
    EVT_CHAR_HOOK(EditFile::EvCharHook)
    EVT_TIMER(wxID_ANY, EditFile::EvTimer)
    EVT_MENU(CM_FILE_SAVE, EditFile::CmSave)
    EVT_MENU(CM_FILE_SAVE_AS, EditFile::CmSaveAs)
    EVT_UPDATE_UI(CM_FILE_SAVE, EditFile::CeSave)
    EVT_UPDATE_UI(CM_FILE_SAVE_AS, EditFile::CeSave)
    EVT_LISTBOX_DCLICK(wxID_ANY, EditFile::CmListChosen)
    EVT_MENU(CM_FILE_PRINT, EditFile::CmPrint)
    EVT_MENU(CM_EDIT_UNDO, EditFile::CmEditUndo)
    EVT_MENU(CM_EDIT_CUT, EditFile::CmEditCut)
    EVT_MENU(CM_EDIT_COPY, EditFile::CmEditCopy)
    EVT_MENU(CM_EDIT_PASTE, EditFile::CmEditPaste)
    EVT_MENU(CM_EDIT_DELETE, EditFile::CmEditDelete)
    EVT_MENU(CM_EDIT_CLEAR, EditFile::CmEditClear)
    EVT_MENU(CM_EDIT_SELECT_ALL, EditFile::CmSelectAll)
    EVT_MENU(CM_EDIT_FIND, EditFile::CmEditFind)
    EVT_MENU(CM_EDIT_REPLACE, EditFile::CmEditReplace)
    EVT_MENU(CM_EDIT_FIND_NEXT, EditFile::CmEditFindNext)
    EVT_UPDATE_UI(CM_EDIT_UNDO, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_CUT, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_COPY, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_PASTE, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_DELETE, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_CLEAR, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_SELECT_ALL, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_FIND, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_REPLACE, EditFile::CeEdit)
    EVT_UPDATE_UI(CM_EDIT_FIND_NEXT, EditFile::CeEdit)
wxEND_EVENT_TABLE()
// clang-format on

EditFile::EditFile(wxWindow* parent, EditFileProfile profile, const std::string& fileName, bool listingLayout)
    : wxWindow(parent, wxID_ANY),
      profile_(std::move(profile)),
      fileName_(fileName),
      listingLayout_(listingLayout),
      timer_(this) {
    // Runs after the initialiser list because it reads fileName_.
    setUp();
}

void EditFile::setUp() {
    text_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_PROCESS_ENTER | wxHSCROLL | wxTE_DONTWRAP);
    // Fixed pitch: the columns of a listing line up.
    text_->SetFont(fixedPitchFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text_, 1, wxEXPAND);
    SetSizer(sizer);
    if (!fileName_.empty()) {
        std::string bytes = readFileToString(fileName_);
        // The control works with bare line feeds; writeFile() adds the carriage returns again.
        bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
        text_->ChangeValue(WxUiHost::toWx(bytes));
        text_->SetInsertionPoint(0);
    }
    // Taken from the control, not from the bytes read, since EvTextChanged() compares it with what
    // the control returns. It must be set before the first change, or the first undo step would
    // hold an empty text.
    shownText_ = text_->GetValue();
    // Bound to the control itself because character events do not reach the parent window.
    text_->Bind(wxEVT_CHAR, &EditFile::EvChar, this);
    text_->Bind(wxEVT_TEXT, &EditFile::EvTextChanged, this);
    // Keys go to the text, also when the editor itself is given the focus.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { text_->SetFocus(); });
    insertMode_ = Settings.editorInsertMode;
    // A single shot that shows the caret's place soon after opening, before any key is pressed.
    timer_.StartOnce(200);
}

EditFile::~EditFile() {
    timer_.Stop();
    // The dialog points to findData_ and its events are bound to this object, so it must not
    // outlive the editor.
    if (findDialog_) findDialog_->Destroy();
    // Gets the present name, which may differ from the one the editor was opened with.
    if (profile_.closed) profile_.closed(fileName_);
}

// Yes keeps the window open when save() returns false, be it a refusal by maySave, a cancelled
// chooser or a failed write.
bool EditFile::CanClose() {
    if (!text_->IsModified()) return true;
    const std::string name = fileName_.empty() ? WxUiHost::fromWx(GetParent()->GetLabel()) : fileName_;
    switch (yesNoCancelBox("The text of %s has changed.\nSave the changes?", name.c_str())) {
    case 'Y': return save();
    case 'N': return true;
    default: return false;
    }
}

// Commands count only if the static event table names them, so a new menu command needs its entry
// there.
bool EditFile::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

void EditFile::caretPlace(long& line, long& column) const {
    // Gives a defined place, the start of the text, should PositionToXY() fail and set nothing.
    line = column = 0;
    text_->PositionToXY(text_->GetInsertionPoint(), &column, &line);
}

void EditFile::showStatus() {
    long line = 0, column = 0;
    caretPlace(line, column);
    char place[64];
    std::snprintf(place, sizeof place, "L:%-4ld C:%-4ld", line + 1, column + 1);
    ui::uiHost().setPaneText(ui::StatusPane::Cursor, place);
    ui::uiHost().setPaneText(ui::StatusPane::Insert, insertMode_ ? "INS" : "OVR");
}

bool EditFile::save() { return saveUnder(fileName_.empty() ? SaveName::Chosen : SaveName::Present); }

bool EditFile::saveAs() { return saveUnder(SaveName::Chosen); }

// The one way to the disk for both saves. maySave is asked before the chooser opens, so a refused
// save shows no dialog, and saved is called only after a write that succeeded.
bool EditFile::saveUnder(SaveName name) {
    if (profile_.maySave && !profile_.maySave()) return false;
    if (!(name == SaveName::Chosen ? writeUnderChosenName() : writeFile())) return false;
    // The file just written goes on, under its own path.
    if (profile_.saved) profile_.saved(fileName_);
    return true;
}

// Needs a name in fileName_: save() turns to the chooser when there is none. Each line feed
// becomes CR LF, so "ab\n" is written as 4 characters.
bool EditFile::writeFile() {
    std::string bytes = WxUiHost::fromWx(text_->GetValue());
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (!platform::writeFileAtomically(fileName_, out)) {
        warningBox("Could not write file: %s", fileName_.c_str());
        return false;
    }
    // Clears only the modified mark. The undo steps stay, so changes can be taken back past a
    // save.
    text_->DiscardEdits();
    return true;
}

bool EditFile::writeUnderChosenName() {
    const std::string chosen = chooseSaveName ? chooseSaveName(this, fileName_) : std::string();
    if (chosen.empty()) return false;  // the old name and its entry stay
    const std::string old = fileName_;
    // writeFile() writes to fileName_, so the new name must be in place first; the old one returns
    // if the write fails.
    fileName_ = chosen;
    if (!writeFile()) {
        fileName_ = old;
        return false;
    }
    // Comes after the write and before saved, so the owner knows the new name by the time it hears
    // of the save.
    if (profile_.renamed) profile_.renamed(old, fileName_, this);
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(GetParent())) frame->SetTitle(WxUiHost::toWx(fileName_));
    else if (GetParent()) GetParent()->SetLabel(WxUiHost::toWx(fileName_));
    return true;
}

void EditFile::CmSave(wxCommandEvent&) {
    closeList();
    (void)save();
}

void EditFile::CmSaveAs(wxCommandEvent&) {
    closeList();
    (void)saveAs();
}

// Both saves are there while an editor is active, whatever the item's state before (a frame that
// greys no item by itself keeps the state the last window gave it).
void EditFile::CeSave(wxUpdateUIEvent& ce) { ce.Enable(true); }

void EditFile::closeList() {
    if (list_) {
        // Keys may still be on their way through the list: it goes once they are through.
        wxWeakRef<wxWindow> list(list_);
        list_->Hide();
        CallAfter([list] {
            if (list) list->Destroy();
        });
    }
    // Forgotten at once although the window lives a little longer, so complete() can open the next
    // list straight away.
    list_ = nullptr;
    listKeywords_.clear();
}

void EditFile::EvCharHook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool inList = list_ && wxWindow::FindFocus() == list_;
    if (inList) {
        if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
            const int row = list_->GetSelection();
            // The number is copied into the argument before chooseKeyword() closes the list and
            // empties listKeywords_.
            chooseKeyword(row == wxNOT_FOUND ? -1 : listKeywords_[static_cast<size_t>(row)]);
            return;
        }
        if (code == WXK_ESCAPE) {
            chooseKeyword(-1);
            return;
        }
        if (code == WXK_DOWN) {
            const int row = std::min(list_->GetSelection() + 1, static_cast<int>(list_->GetCount()) - 1);
            list_->SetSelection(row);
            return;
        }
        // Other keys, such as Up, are left to the list box.
        event.Skip();
        return;
    }
    switch (code) {
    case WXK_F10:
        closeList();
        save();
        return;
    case WXK_ESCAPE:
        closeList();
        // Close() sends a close event, which the frame can still refuse.
        if (wxWindow* frame = GetParent()) frame->Close();
        return;
    case WXK_INSERT:
        if (event.HasAnyModifiers()) break;
        closeList();
        insertMode_ = !insertMode_;
        // Editors opened later start in this mode; those already open keep their own.
        Settings.editorInsertMode = insertMode_;
        showStatus();
        return;
    case WXK_F9: editFileAtCaret(); return;
    case WXK_F1: showHelpTopic(1087); return;
    case WXK_DOWN:
        if (list_) {
            list_->SetFocus();
            return;
        }
        break;
    case 'A':
        // Compares for Ctrl alone, so combinations with Shift or Alt go on to the control.
        if (event.GetModifiers() == wxMOD_CONTROL) {
            text_->SetSelection(-1, -1);
            return;
        }
        break;
    default: break;
    }
    event.Skip();
}

void EditFile::EvChar(wxKeyEvent& event) {
    // A list fits only the text it was made for: each character closes it, and complete() builds a
    // new one.
    closeList();
    const int k = event.GetKeyCode();
    long line = 0, column = 0;
    caretPlace(line, column);
    const long position = text_->GetInsertionPoint();
    const long length = text_->GetLineLength(line);
    if (k == WXK_TAB) {
        if (listingLayout_ && !event.HasAnyModifiers()) {
            // From the value column on, Tab is swallowed without effect.
            if (column < kValueColumn) tabToValue();
            showStatus();
            return;
        }
    } else if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
        // In overwrite mode Enter never splits a line.
        if (!insertMode_ && column > 0) text_->SetInsertionPoint(position + (length - column));
    } else if (const wxChar typed = event.GetUnicodeKey();
               typed >= 32 && typed != 127 && !event.ControlDown() && !event.AltDown()) {
        if (!insertMode_ && column < length) {
            // The character typed over goes with the one typed: one step of Undo.
            if (!(typing_ && position == typedEnd_)) pushUndo(shownText_, position);
            // Hides the removal from EvTextChanged(). With "abc" and the caret at 1, typing X
            // stores "abc", leaves "ac" and sets typedEnd_ to 1; the insertion then differs at 1
            // and continues that step, so one Undo brings back "abc".
            ++editDepth_;
            text_->Remove(position, position + 1);
            --editDepth_;
            shownText_ = text_->GetValue();
            typing_ = true;
            typedEnd_ = position;
        }
        // Only printable characters ask for completion, so Backspace does not bring back a keyword
        // being deleted.
        if (listingLayout_) CallAfter(&EditFile::complete);
    }
    CallAfter(&EditFile::showStatus);
    event.Skip();
}

void EditFile::tabToValue() {
    long line = 0, column = 0;
    caretPlace(line, column);
    const long start = text_->XYToPosition(0, line);
    const long length = text_->GetLineLength(line);
    if (length < kValueColumn) {
        // Before the caret moves, so that Undo returns it to where Tab was pressed.
        beginEdit();
        text_->SetInsertionPoint(start + length);
        // A line of 5 characters gets 15 blanks, which leaves the caret at column 20.
        text_->WriteText(wxString(' ', static_cast<size_t>(kValueColumn - length)));
        endEdit();
    } else {
        text_->SetInsertionPoint(start + kValueColumn);
    }
}

void EditFile::complete() {
    long line = 0, column = 0;
    caretPlace(line, column);
    const std::string text = WxUiHost::fromWx(text_->GetLineText(line));
    // Takes the caret's whole line as the text to match, not only the word before the caret.
    const std::vector<int> matches = keywordMatches(text, profile_.completionStart);
    if (matches.size() == 1 && Settings.typeAhead) {
        chooseKeyword(matches[0]);
    } else if (matches.size() >= 2) {
        closeList();
        listKeywords_ = matches;
        wxArrayString names;
        // Added in the order of listKeywords_ and not sorted by the box, so a row number is also
        // the index of its keyword.
        for (int k : matches) names.Add(WxUiHost::toWx(keywordLine(k)));
        const int cw = text_->GetCharWidth(), ch = text_->GetCharHeight();
        const wxPoint caret = text_->PositionToCoords(text_->GetInsertionPoint());
        const int rows = std::min(static_cast<int>(matches.size()), kMaxListRows) + 1;
        list_ = new wxListBox(this, wxID_ANY, wxPoint(0, std::max(caret.y, 0) + ch), wxSize(22 * cw, rows * ch), names,
                              wxLB_SINGLE);
        list_->SetSelection(0);
        list_->Raise();
    }
}

void EditFile::chooseKeyword(int keyword) {
    closeList();
    text_->SetFocus();
    if (keyword < 0) return;
    long line = 0, column = 0;
    caretPlace(line, column);
    const long start = text_->XYToPosition(0, line);
    const wxString replacement = WxUiHost::toWx(keywordLine(keyword));
    // One step of its own: Undo takes back the completion and leaves what was typed.
    beginEdit();
    text_->Replace(start, start + text_->GetLineLength(line), replacement);
    endEdit();
    text_->SetInsertionPoint(start + static_cast<long>(replacement.length()));
    showStatus();
}

void EditFile::CmListChosen(wxCommandEvent& event) {
    // The row is checked against listKeywords_, which is empty once the list has been closed.
    const int row = event.GetSelection();
    chooseKeyword(row < 0 || row >= static_cast<int>(listKeywords_.size()) ? -1
                                                                           : listKeywords_[static_cast<size_t>(row)]);
}

void EditFile::editFileAtCaret() {
    closeList();
    long from = 0, to = 0;
    text_->GetSelection(&from, &to);
    const std::string all = WxUiHost::fromWx(text_->GetValue());
    const std::string selection = WxUiHost::fromWx(text_->GetStringSelection());
    // With openNamed the callback gets a bare name: the selection with true, or the word at the
    // caret with false. A selection of fewer than two characters after its trailing blanks are
    // cut, such as "x ", counts as none.
    if (profile_.openNamed) {
        std::string name = selection;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name.size() >= 2) {
            profile_.openNamed(name, true);
            return;
        }
        // The word at the caret, as the name of a file of the race folder.
        const std::string word = pathAtCaret(all, static_cast<size_t>(text_->GetInsertionPoint()), {}, "");
        if (!word.empty()) profile_.openNamed(word, false);
        return;
    }
    std::string path = pathAtCaret(all, static_cast<size_t>(text_->GetInsertionPoint()), selection, raceFolder);
    if (path.empty()) return;
    std::error_code error;
    // Only a missing .lst file is looked up as a variant. The error_code form keeps a path that
    // cannot be examined from throwing.
    if (!std::filesystem::exists(path, error) && path.ends_with(".lst")) {
        if (std::optional<std::string> variant = findLstVariant(path))
            path = (std::filesystem::path(path).parent_path() / *variant).string();
    }
    if (profile_.openPath) profile_.openPath(path);
}

void EditFile::EvTimer(wxTimerEvent&) {
    // Keeps an editor without the focus from overwriting the panes.
    if (text_->HasFocus()) showStatus();
}

// ---- Undo ----

void EditFile::pushUndo(const wxString& text, long caret) {
    undo_.push_back({text, caret});
    undoCharacters_ += text.length();
    // The newest step stays even if it alone exceeds the character limit, so the last change can
    // be undone in a file of any size.
    while (undo_.size() > 1 && (undo_.size() > kUndoSteps || undoCharacters_ > kUndoCharacters)) {
        undoCharacters_ -= undo_.front().text.length();
        undo_.erase(undo_.begin());
    }
}

void EditFile::beginEdit() {
    // Only the outermost call stores a step, so nested edits are undone together. shownText_ still
    // holds the text from before the edit, so this must come before the first change.
    if (editDepth_++ == 0) pushUndo(shownText_, text_->GetInsertionPoint());
    typing_ = false;
}

void EditFile::endEdit() {
    if (--editDepth_ > 0) return;
    // Without this the next text event would be compared with the text before the edit and would
    // record it a second time. Each beginEdit() needs its endEdit(), or recording stays off.
    shownText_ = text_->GetValue();
    typing_ = false;
}

// Every change of the text is a step of Undo; characters typed one after another make one.
void EditFile::EvTextChanged(wxCommandEvent& event) {
    event.Skip();
    if (editDepth_ > 0) return;
    const wxString now = text_->GetValue();
    const long at = firstDifference(shownText_, now);
    // True when exactly one character was inserted: from "ab" to "abc" the texts differ at 2, the
    // length grows by one and the rests behind that place are equal.
    const bool typed = now.length() == shownText_.length() + 1 &&
                       now.compare(at + 1, wxString::npos, shownText_, at, wxString::npos) == 0;
    // A run goes on only where the last character ended. After "abc" typedEnd_ is 3, so a
    // character at 3 joins the step, while one typed elsewhere starts a new one.
    if (!(typed && typing_ && at == typedEnd_)) pushUndo(shownText_, at);
    typing_ = typed;
    typedEnd_ = at + 1;
    shownText_ = now;
}

void EditFile::CmEditUndo(wxCommandEvent&) {
    closeList();
    if (undo_.empty()) return;
    // A copy, because pop_back() destroys the element.
    const UndoStep step = undo_.back();
    undo_.pop_back();
    undoCharacters_ -= step.text.length();
    // Keeps the text event of SetValue() from becoming a new step.
    ++editDepth_;
    text_->SetValue(step.text);
    --editDepth_;
    shownText_ = step.text;
    typing_ = false;
    // SetValue() marks the control as unmodified; without this line CanClose() would let the
    // window go without asking.
    text_->MarkDirty();
    text_->SetInsertionPoint(step.caret);
    text_->ShowPosition(step.caret);
    showStatus();
}

// ---- The Edit menu ----

void EditFile::CmEditCut(wxCommandEvent&) {
    closeList();
    // Not bracketed by beginEdit(): the undo step comes from EvTextChanged(), as it does for
    // Paste, Delete and Clear.
    text_->Cut();
}

void EditFile::CmEditCopy(wxCommandEvent&) { text_->Copy(); }

void EditFile::CmEditPaste(wxCommandEvent&) {
    closeList();
    text_->Paste();
}

void EditFile::CmEditDelete(wxCommandEvent&) {
    closeList();
    long from = 0, to = 0;
    text_->GetSelection(&from, &to);
    // Without a selection nothing is deleted, not even the character at the caret.
    if (from != to) text_->Remove(from, to);
}

void EditFile::CmEditClear(wxCommandEvent&) {
    closeList();
    text_->Clear();
}

void EditFile::CmSelectAll(wxCommandEvent&) { text_->SetSelection(-1, -1); }

void EditFile::CeEdit(wxUpdateUIEvent& ce) {
    long from = 0, to = 0;
    text_->GetSelection(&from, &to);
    switch (ce.GetId()) {
    // Follows the editor's own steps, not the undo state of the control.
    case CM_EDIT_UNDO: ce.Enable(!undo_.empty()); break;
    case CM_EDIT_CUT:
    case CM_EDIT_DELETE: ce.Enable(from != to && text_->IsEditable()); break;
    case CM_EDIT_COPY: ce.Enable(from != to); break;
    case CM_EDIT_PASTE: ce.Enable(text_->CanPaste()); break;
    case CM_EDIT_CLEAR: ce.Enable(!text_->IsEmpty()); break;
    default: ce.Enable(true); break;
    }
}

// ---- The Search menu ----

void EditFile::openFindDialog(bool replace) {
    closeList();
    // The style is fixed when the dialog is made: one of the same kind is only brought forward,
    // the other kind is replaced by a new one.
    if (findDialog_ && (findDialog_->GetWindowStyle() & wxFR_REPLACEDIALOG) == (replace ? wxFR_REPLACEDIALOG : 0)) {
        findDialog_->Raise();
        return;
    }
    if (findDialog_) findDialog_->Destroy();
    // A selection within one line is what to look for.
    const wxString selected = text_->GetStringSelection();
    // With no selection, or one over several lines, the last text searched for stays in findData_.
    if (!selected.empty() && selected.find('\n') == wxString::npos) findData_.SetFindString(selected);
    findDialog_ =
        new wxFindReplaceDialog(this, &findData_, replace ? "Replace" : "Find", replace ? wxFR_REPLACEDIALOG : 0);
    // Enter in a text box looks for the next place, as the Find button does.
    findDialog_->Bind(wxEVT_CHAR_HOOK, [dialog = findDialog_](wxKeyEvent& key) {
        const int code = key.GetKeyCode();
        // With the focus on a button, Enter is left to press that button.
        if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !key.HasAnyModifiers() &&
            !dynamic_cast<wxButton*>(wxWindow::FindFocus())) {
            // Acts as a click on Find, so the dialog itself builds the search event from its
            // present fields.
            wxCommandEvent find(wxEVT_BUTTON, wxID_FIND);
            find.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(find);
            return;
        }
        key.Skip();
    });
    for (const wxEventTypeTag<wxFindDialogEvent>& type :
         {wxEVT_FIND, wxEVT_FIND_NEXT, wxEVT_FIND_REPLACE, wxEVT_FIND_REPLACE_ALL, wxEVT_FIND_CLOSE})
        findDialog_->Bind(type, &EditFile::EvFind, this);
    findDialog_->Show();
}

void EditFile::CmEditFind(wxCommandEvent&) { openFindDialog(false); }

void EditFile::CmEditReplace(wxCommandEvent&) { openFindDialog(true); }

void EditFile::CmEditFindNext(wxCommandEvent&) {
    // Uses the text and flags kept in findData_, so it also works after the dialog has been
    // closed.
    if (findData_.GetFindString().empty()) openFindDialog(false);
    else findNext(findData_.GetFindString(), findData_.GetFlags());
}

bool EditFile::findNext(const wxString& what, int flags) {
    closeList();
    long from = 0, to = 0;
    text_->GetSelection(&from, &to);
    const bool down = flags & wxFR_DOWN;
    // Starts behind the selection going down and before it going up, so the present hit is not
    // found again: with 10 to 12 selected, down starts at 12 and up at 10.
    const size_t at =
        findText(WxUiHost::fromWx(text_->GetValue()), WxUiHost::fromWx(what), static_cast<size_t>(down ? to : from),
                 down, flags & wxFR_MATCHCASE, flags & wxFR_WHOLEWORD);
    if (at == std::string::npos) {
        infoBox("Cannot find \"%s\".", WxUiHost::fromWx(what).c_str());
        return false;
    }
    const long start = static_cast<long>(at);
    // The hit becomes the selection, which a following Replace tests with selectionMatches().
    text_->SetSelection(start, start + static_cast<long>(what.length()));
    text_->ShowPosition(start);
    showStatus();
    return true;
}

bool EditFile::selectionMatches(const wxString& what, int flags) const {
    const std::string selected = WxUiHost::fromWx(text_->GetStringSelection());
    // Equal length and a hit at 0 mean that the whole selection is the text sought. Whole words
    // are not asked for, since the selection on its own has no neighbours to judge by.
    return !selected.empty() && selected.size() == what.length() &&
           findText(selected, WxUiHost::fromWx(what), 0, true, flags & wxFR_MATCHCASE, false) == 0;
}

int EditFile::replaceAll(const wxString& what, const wxString& with, int flags) {
    const std::string text = WxUiHost::fromWx(text_->GetValue()), wanted = WxUiHost::fromWx(what);
    // Collects all places in the unchanged text first, so inserted text is not searched. Each
    // search goes on behind the last hit: "aa" in "aaaa" gives 0 and 2.
    std::vector<size_t> places;
    for (size_t at = findText(text, wanted, 0, true, flags & wxFR_MATCHCASE, flags & wxFR_WHOLEWORD);
         at != std::string::npos;
         at = findText(text, wanted, at + wanted.size(), true, flags & wxFR_MATCHCASE, flags & wxFR_WHOLEWORD))
        places.push_back(at);
    if (places.empty()) return 0;
    // Comes after the test for no hits, so a vain search leaves no undo step; all replacements
    // together make one.
    beginEdit();
    // From the end, so the places before stay where they are.
    for (auto it = places.rbegin(); it != places.rend(); ++it) {
        // Replacing X by YY in "aXbX" takes place 3, then 1, and gives "aYYbYY"; in the other
        // order the second X would have moved to 4.
        const long start = static_cast<long>(*it);
        text_->Replace(start, start + static_cast<long>(what.length()), with);
    }
    endEdit();
    return static_cast<int>(places.size());
}

void EditFile::EvFind(wxFindDialogEvent& event) {
    const wxEventType type = event.GetEventType();
    const wxString what = event.GetFindString();
    const int flags = event.GetFlags();
    if (type == wxEVT_FIND_CLOSE) {
        if (findDialog_) findDialog_->Destroy();
        // openFindDialog() then makes a new dialog, while findData_ keeps the text for the next
        // search.
        findDialog_ = nullptr;
    } else if (type == wxEVT_FIND || type == wxEVT_FIND_NEXT) {
        findNext(what, flags);
    } else if (type == wxEVT_FIND_REPLACE) {
        // Replaces only when a hit is selected, and searches on either way: the first click may
        // just find, the next one replaces.
        if (selectionMatches(what, flags)) {
            long from = 0, to = 0;
            text_->GetSelection(&from, &to);
            beginEdit();
            text_->Replace(from, to, event.GetReplaceString());
            endEdit();
            // Puts the caret behind the new text: 3 characters put in at 4 leave it at 7, and a
            // downward search goes on from there.
            text_->SetSelection(from + static_cast<long>(event.GetReplaceString().length()),
                                from + static_cast<long>(event.GetReplaceString().length()));
        }
        findNext(what, flags);
    } else if (type == wxEVT_FIND_REPLACE_ALL) {
        if (replaceAll(what, event.GetReplaceString(), flags) == 0)
            infoBox("Cannot find \"%s\".", WxUiHost::fromWx(what).c_str());
        showStatus();
    }
}

// ---- Printing ----

void EditFile::CmPrint(wxCommandEvent&) {
    closeList();
    // An editor without a file name is printed under its parent window's label.
    const std::string title = fileName_.empty() ? WxUiHost::fromWx(GetParent()->GetLabel()) : fileName_;
    // Passes the text control, not the editor window around it.
    previewWindow(text_, title);
}

/*
 * Edits one text file in a multi-line wxTextCtrl, which holds bare line feeds while the file is
 * written with CR LF. A key comes first to EvCharHook(), which serves the command keys and the
 * completion list; what it skips goes on to EvChar() for Tab, Enter and overwriting. EvChar()
 * defers complete() and showStatus() with CallAfter, so both see the text after the control has
 * taken the key. complete() either rewrites the line through chooseKeyword() or opens a list whose
 * rows match listKeywords_ by index. The Client is told of a new name, of a further file to open
 * and of the editor's end.
 */
#include "ui/edit_file.h"

#include "core/help.h"
#include "core/listing_editing.h"
#include "core/listing_loader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/text_files.h"
#include "core/ui_host.h"
#include "platform/atomic_file.h"
#include "ui/client.h"
#include "ui/command_ids.h"
#include "ui/wx_ui_host.h"

#include <algorithm>
#include <filesystem>
#include <wx/weakref.h>

namespace {

// Counted from zero, so it is the place the status pane shows as C:21.
constexpr int kValueColumn = 20;
// Limits the height of the list, not its entries: 40 matches are all in it and are reached by
// scrolling.
constexpr int kMaxListRows = 15;

// Offers only the file's name, with the race folder as the place, even when the file came from
// another folder. The dialog itself asks before an existing file is overwritten, so the writing
// code does not.
std::string defaultSaveName(wxWindow* parent, const std::string& current) {
    wxFileDialog dialog(parent, "Save File As", WxUiHost::toWx(raceFolder),
                        WxUiHost::toWx(std::filesystem::path(current).filename().string()),
                        "No extension (*.)|*.|Race listing files (*.lst)|*.lst|Quoravel macros (*.qvm)|*.qvm|"
                        "Text files (*.txt)|*.txt|All files (*)|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    return WxUiHost::fromWx(dialog.GetPath());
}

}  // namespace

// A replaceable function; saveAs() treats a null pointer like a cancelled dialog.
std::string (*EditFile::chooseSaveName)(wxWindow*, const std::string&) = defaultSaveName;

// clang-format off
wxBEGIN_EVENT_TABLE(EditFile, wxWindow)
    EVT_CHAR_HOOK(EditFile::EvCharHook)
    EVT_TIMER(wxID_ANY, EditFile::EvTimer)
    EVT_MENU(CM_FILE_SAVE_AS, EditFile::CmSaveAs)
    EVT_UPDATE_UI(CM_FILE_SAVE_AS, EditFile::CeSaveAs)
    EVT_LISTBOX_DCLICK(wxID_ANY, EditFile::CmListChosen)
wxEND_EVENT_TABLE()
// clang-format on

EditFile::EditFile(wxWindow* parent, Client& client, const std::string& fileName, bool listingLayout)
    : wxWindow(parent, wxID_ANY), client_(client), fileName_(fileName), listingLayout_(listingLayout), timer_(this) {
    // The two PROCESS styles bring Tab and Enter to EvChar() instead of moving the focus or
    // pressing a default button. Without wrapping, a line of the control is a line of the file,
    // which the column arithmetic relies on.
    text_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_PROCESS_ENTER | wxHSCROLL | wxTE_DONTWRAP);
    text_->SetFont(wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text_, 1, wxEXPAND);
    SetSizer(sizer);
    if (!fileName_.empty()) {
        std::string bytes = readFileToString(fileName_);
        // save() puts a carriage return before each line feed, so any left in here would be
        // doubled.
        bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
        // ChangeValue() sends no text event and leaves the control unmodified, so a file just
        // opened closes without a question.
        text_->ChangeValue(WxUiHost::toWx(bytes));
        text_->SetInsertionPoint(0);
    }
    // Character events do not travel up to the parent window, so an entry in the event table would
    // not see them.
    text_->Bind(wxEVT_CHAR, &EditFile::EvChar, this);
    insertMode_ = Settings.editorInsertMode;
    timer_.StartOnce(200);
}

EditFile::~EditFile() {
    timer_.Stop();
    client_.forgetEditFile(fileName_);
}

// Yes lets the window close only if save() succeeds: a failed write or a cancelled Save As keeps
// the editor and its text.
bool EditFile::CanClose() {
    if (!text_->IsModified()) return true;
    const std::string name = fileName_.empty() ? WxUiHost::fromWx(GetParent()->GetLabel()) : fileName_;
    switch (yesNoCancelBox("The text of %s has changed.\nSave the changes?", name.c_str())) {
    case 'Y': return save();
    case 'N': return true;
    default: return false;
    }
}

// Looks in the static event table only; a handler added with Bind() does not count.
bool EditFile::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

void EditFile::caretPlace(long& line, long& column) const {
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

// Without a name this goes to saveAs(), which sets one and calls back here, so the detour is taken
// once at most.
bool EditFile::save() {
    if (fileName_.empty()) return saveAs();
    std::string bytes = WxUiHost::fromWx(text_->GetValue());
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    // After a failure the text still counts as modified, so CanClose() goes on asking.
    if (!platform::writeFileAtomically(fileName_, out)) {
        warningBox("Could not write file: %s", fileName_.c_str());
        return false;
    }
    text_->DiscardEdits();
    return true;
}

bool EditFile::saveAs() {
    const std::string chosen = chooseSaveName ? chooseSaveName(this, fileName_) : std::string();
    if (chosen.empty()) return false;  // the old name and its entry stay
    const std::string old = fileName_;
    // The name changes before the write because save() writes to fileName_; a failure puts the old
    // one back, so the Client's entry and the title still fit.
    fileName_ = chosen;
    if (!save()) {
        fileName_ = old;
        return false;
    }
    client_.renameEditFile(old, fileName_, this);
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(GetParent())) frame->SetTitle(WxUiHost::toWx(fileName_));
    else if (GetParent()) GetParent()->SetLabel(WxUiHost::toWx(fileName_));
    return true;
}

void EditFile::CmSaveAs(wxCommandEvent&) {
    closeList();
    saveAs();
}

void EditFile::CeSaveAs(wxUpdateUIEvent& ce) { ce.Enable(true); }

// Clears list_ at once, so a new list can open while the old one waits to be destroyed.
// listKeywords_ is emptied too: callers must take their keyword out of it first.
void EditFile::closeList() {
    if (list_) {
        // Keys may still be on their way through the list: it goes once they are through.
        wxWeakRef<wxWindow> list(list_);
        list_->Hide();
        CallAfter([list] {
            if (list) list->Destroy();
        });
    }
    list_ = nullptr;
    listKeywords_.clear();
}

void EditFile::EvCharHook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // The focus decides, not the open list: while the caret stays in the text, typing goes on
    // there.
    const bool inList = list_ && wxWindow::FindFocus() == list_;
    if (inList) {
        if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
            const int row = list_->GetSelection();
            chooseKeyword(row == wxNOT_FOUND ? -1 : listKeywords_[static_cast<size_t>(row)]);
            return;
        }
        if (code == WXK_ESCAPE) {
            chooseKeyword(-1);
            return;
        }
        if (code == WXK_DOWN) {
            // Stops at the last row: with 3 entries and row 2 selected, min(3, 2) stays at 2.
            const int row = std::min(list_->GetSelection() + 1, static_cast<int>(list_->GetCount()) - 1);
            list_->SetSelection(row);
            return;
        }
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
        if (wxWindow* frame = GetParent()) frame->Close();
        return;
    case WXK_INSERT:
        // Insert with a modifier passes on to the control, for its clipboard keys.
        if (event.HasAnyModifiers()) break;
        closeList();
        insertMode_ = !insertMode_;
        Settings.editorInsertMode = insertMode_;
        showStatus();
        return;
    case WXK_F9: editFileAtCaret(); return;
    case WXK_F1: showHelpTopic(1087); return;
    case WXK_DOWN:
        // The first Down only moves the focus and row 0 stays selected; the next one goes to row
        // 1.
        if (list_) {
            list_->SetFocus();
            return;
        }
        break;
    case 'A':
        if (event.GetModifiers() == wxMOD_CONTROL) {
            text_->SetSelection(-1, -1);
            return;
        }
        break;
    default: break;
    }
    event.Skip();
}

// Runs before the control changes the text, so place and length are those before the key.
void EditFile::EvChar(wxKeyEvent& event) {
    closeList();
    const int k = event.GetKeyCode();
    long line = 0, column = 0;
    caretPlace(line, column);
    const long position = text_->GetInsertionPoint();
    const long length = text_->GetLineLength(line);
    if (k == WXK_TAB) {
        if (listingLayout_ && !event.HasAnyModifiers()) {
            if (column < kValueColumn) tabToValue();
            showStatus();
            return;
        }
    } else if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
        // In overwrite mode Enter never splits a line.
        if (!insertMode_ && column > 0) text_->SetInsertionPoint(position + (length - column));
    } else if (const wxChar typed = event.GetUnicodeKey();
               typed >= 32 && typed != 127 && !event.ControlDown() && !event.AltDown()) {
        // Removes the character under the caret; the skipped event then inserts the new one. At
        // the end of a line nothing is removed, or the line break would go.
        if (!insertMode_ && column < length) text_->Remove(position, position + 1);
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
    // A line of 5 characters gets 15 blanks; a line of 30 keeps its text and only the caret moves.
    if (length < kValueColumn) {
        text_->SetInsertionPoint(start + length);
        text_->WriteText(wxString(' ', static_cast<size_t>(kValueColumn - length)));
    } else {
        text_->SetInsertionPoint(start + kValueColumn);
    }
}

void EditFile::complete() {
    long line = 0, column = 0;
    caretPlace(line, column);
    const std::string text = WxUiHost::fromWx(text_->GetLineText(line));
    const std::vector<int> matches = keywordMatches(text);
    // A single match with type-ahead off does nothing.
    if (matches.size() == 1 && Settings.typeAhead) {
        chooseKeyword(matches[0]);
    } else if (matches.size() >= 2) {
        closeList();
        listKeywords_ = matches;
        wxArrayString names;
        for (int k : matches) names.Add(WxUiHost::toWx(keywordLine(k)));
        const int cw = text_->GetCharWidth(), ch = text_->GetCharHeight();
        const wxPoint caret = text_->PositionToCoords(text_->GetInsertionPoint());
        // One row more than is filled: 2 matches give a height of 3 rows, 40 give 16.
        const int rows = std::min(static_cast<int>(matches.size()), kMaxListRows) + 1;
        list_ = new wxListBox(this, wxID_ANY, wxPoint(0, std::max(caret.y, 0) + ch), wxSize(22 * cw, rows * ch), names,
                              wxLB_SINGLE);
        list_->SetSelection(0);
        list_->Raise();
    }
}

// A negative number only closes the list and returns the focus. Otherwise the caret's whole line
// is replaced, not just the part typed.
void EditFile::chooseKeyword(int keyword) {
    closeList();
    text_->SetFocus();
    if (keyword < 0) return;
    long line = 0, column = 0;
    caretPlace(line, column);
    const long start = text_->XYToPosition(0, line);
    const wxString replacement = WxUiHost::toWx(keywordLine(keyword));
    text_->Replace(start, start + text_->GetLineLength(line), replacement);
    text_->SetInsertionPoint(start + static_cast<long>(replacement.length()));
    showStatus();
}

void EditFile::CmListChosen(wxCommandEvent& event) {
    const int row = event.GetSelection();
    // The number is read before chooseKeyword() empties the vector.
    chooseKeyword(row < 0 || row >= static_cast<int>(listKeywords_.size()) ? -1
                                                                           : listKeywords_[static_cast<size_t>(row)]);
}

void EditFile::editFileAtCaret() {
    closeList();
    long from = 0, to = 0;
    text_->GetSelection(&from, &to);
    const std::string all = WxUiHost::fromWx(text_->GetValue());
    const std::string selection = WxUiHost::fromWx(text_->GetStringSelection());
    std::string path = pathAtCaret(all, static_cast<size_t>(text_->GetInsertionPoint()), selection, raceFolder);
    if (path.empty()) return;
    std::error_code error;
    // A listing that is not there under this name may exist as a variant in the same folder; if
    // none is found, the path goes on unchanged.
    if (!std::filesystem::exists(path, error) && path.ends_with(".lst")) {
        if (std::optional<std::string> variant = findLstVariant(path))
            path = (std::filesystem::path(path).parent_path() / *variant).string();
    }
    client_.openEditFile(path, true, false);
}

void EditFile::EvTimer(wxTimerEvent&) {
    // Without the focus the panes belong to another window's caret.
    if (text_->HasFocus()) showStatus();
}

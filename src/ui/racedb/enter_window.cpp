/*
 * Shows the database's form as edit controls and lets a DataEntry model run the data entry. A key
 * comes first to onCharHook, which looks for a window command and then for a field key; a
 * printable character left over reaches fieldChar and the model's typeInto. The model answers
 * through the window's methods, which fill controls, move the focus, open the browser or show a
 * DBSearch list whose pick goes back to the model. The edit controls hang on the FieldDefs of the
 * database's form, so one window at a time uses them, tracked by openWindow. Construction
 * therefore builds the controls before the model's setUp(), and destruction drops the model before
 * the controls.
 */
#include "ui/racedb/enter_window.h"

#include "core/app_globals.h"
#include "ui/base/workspace_state.h"
#include "ui/base/color_table.h"
#include "core/fixed_text.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/field_typing.h"
#include "core/message_boxes.h"
#include "platform/shell_open.h"
#include "ui/racedb/field_windows.h"
#include "ui/racedb/model_dialog.h"
#include "ui/racedb/screen_controls.h"
#include "racedb/race_database.h"
#include "racedb/record_engine.h"
#include "ui/racedb/browse_window.h"
#include "ui/online/change_event.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/base/child_owner.h"
#include "ui/base/menus.h"
#include "ui/base/workspace_host.h"

#include <algorithm>
#include <cstring>
#include <wx/mdi.h>

namespace {

// Set by the constructor and cleared by the destructor; openEnterWindow reuses this window instead
// of building a second set of controls on the same form.
EnterWindow* openWindow = nullptr;

constexpr int kSearchListId = 32;
constexpr int kListPageStep = 13;
// Limits the height of the search list, not its contents: further records are reached by
// scrolling.
constexpr int kListMaxRows = 15;
const char* const kKeyBand =
    "F3: Search   F4: Update   F7: Ditto   Alt-F7: Ditto Field   F8: Next Number   F9: New Record   F12: Save";

wxColour colourOf(int index) {
    const RgbColor& c = colorTable[index >= 0 && index < colorTableSize ? index : 0];
    return wxColour(c.red, c.green, c.blue);
}

REdit* editOf(FieldDef& field) { return field.editControl; }

// The window's keys (its accelerator table) and their commands.
struct KeyCommand {
    // Compared with the pressed modifiers after Shift is masked out, so an entry that named Shift
    // would not match.
    int modifiers;
    int key;
    int id;
};
// The commands of a field's context menu.
enum FieldMenuCommand {
    CM_FIELD_CUT = 24322,
    CM_FIELD_COPY = 24323,
    CM_FIELD_PASTE = 24324,
    CM_FIELD_DELETE = 24325,
    CM_FIELD_ALT_KEYS = 24074,
    CM_FIELD_PROPERTIES = 24075,
    CM_FIELD_SEND_EMAIL = 19005,
};

// A key found here is consumed by onCharHook, so Home or Ctrl+A does not reach the edit control.
// The modifiers must match exactly: F10 saves, while Alt-F10 and Ctrl-F10 save the defaults.
const KeyCommand kKeyCommands[] = {
    {wxMOD_NONE, WXK_F1, DataEntry::CM_HELP},
    {wxMOD_NONE, WXK_F2, DataEntry::CM_DELETE},
    {wxMOD_NONE, WXK_F3, DataEntry::CM_SEARCH},
    {wxMOD_ALT, WXK_F3, DataEntry::CM_SEARCH_BACK},
    {wxMOD_NONE, WXK_F4, DataEntry::CM_UPDATE},
    {wxMOD_NONE, WXK_F5, DataEntry::CM_CLEAR_FIELD_ALL},
    {wxMOD_NONE, WXK_F6, DataEntry::CM_BROWSE},
    {wxMOD_NONE, WXK_F7, DataEntry::CM_DUPLICATE},
    {wxMOD_NONE, WXK_F8, DataEntry::CM_NEXT_NUMBER},
    {wxMOD_NONE, WXK_F9, DataEntry::CM_NEW_RECORD},
    {wxMOD_NONE, WXK_F10, DataEntry::CM_SAVE},
    {wxMOD_NONE, WXK_F12, DataEntry::CM_SAVE},
    {wxMOD_NONE, WXK_F11, DataEntry::CM_SAVE_AND_BACKUP},
    {wxMOD_CONTROL, WXK_F2, DataEntry::CM_ARM_DELETE},
    {wxMOD_CONTROL, WXK_F5, DataEntry::CM_ARM_CLEAR},
    {wxMOD_CONTROL, WXK_F9, DataEntry::CM_TOGGLE_F9_CLEARS},
    {wxMOD_ALT, WXK_F10, DataEntry::CM_SAVE_DEFAULTS},
    {wxMOD_CONTROL, WXK_F10, DataEntry::CM_SAVE_DEFAULTS},
    {wxMOD_ALT, WXK_F4, DataEntry::CM_UPDATE_ALL},
    {wxMOD_CONTROL, 'Z', DataEntry::CM_UNDELETE},
    {wxMOD_NONE, WXK_ESCAPE, DataEntry::CM_ESCAPE},
    {wxMOD_NONE, WXK_HOME, DataEntry::CM_FIRST_FIELD},
    {wxMOD_CONTROL, WXK_HOME, DataEntry::CM_FIRST_RECORD},
    {wxMOD_CONTROL, WXK_END, DataEntry::CM_LAST_RECORD},
    {wxMOD_NONE, WXK_PAGEDOWN, DataEntry::CM_NEXT_RECORD},
    {wxMOD_NONE, WXK_PAGEUP, DataEntry::CM_PREV_RECORD},
    {wxMOD_CONTROL, 'A', DataEntry::CM_INSTANT_PRINT_A},
    {wxMOD_CONTROL, 'B', DataEntry::CM_INSTANT_PRINT_B},
};

// Letters are folded to capitals as in the table, 'z' (122) becoming 'Z' (90). Shift is ignored,
// so Shift-F8 acts as F8, and Ctrl+Alt together matches no entry. 0 means that the key has no
// command.
int commandOfKey(int modifiers, int key) {
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    for (const KeyCommand& k : kKeyCommands)
        if (k.key == key && k.modifiers == (modifiers & (wxMOD_ALT | wxMOD_CONTROL))) return k.id;
    return 0;
}

}  // namespace

EnterWindow* EnterWindow::current() { return openWindow; }

EnterWindow::EnterWindow(wxWindow* parent, RecordEngine& database, int startRecord, const EntryProfile* workstation)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
               "Enter/Edit Names"),
      database_(database), createOnly_(workstation && !workstation->mayEdit && workstation->mayCreate) {
    openWindow = this;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    cell_ = screenCell(this);
    model_ = std::make_unique<DataEntry>(database, *this, startRecord, workstation);
    // The controls must exist before the loop below, which hangs the handlers on each data field's
    // edit control.
    createScreenControls(this, database.form, cell_);
    for (FieldDef* f = database.form; f; f = f->next)
        if (isDataField(f) && f->editControl) {
            // Typing keeps the field's length itself (the toolkit's limit would swallow the
            // characters that overwrite a full field).
            f->editControl->SetMaxLength(0);
            // A workstation's role without the edit right types only into a new entrant, and
            // only with the create right (showRecord follows the record shown).
            if (workstation && !workstation->mayEdit && !workstation->mayCreate) f->editControl->SetEditable(false);
            // The handler's result tells the control whether the character was dealt with;
            // fieldChar returns false for those it leaves alone.
            f->editControl->charHandler = [this, f](wxKeyEvent& event) { return fieldChar(*f, event); };
            f->editControl->Bind(wxEVT_CONTEXT_MENU, [this, f](wxContextMenuEvent&) { fieldMenu(*f); });
            // Remembers the field for the times when the focus is on something else, such as the
            // search list. Skip() is needed so that the native control also handles gaining the
            // focus.
            f->editControl->Bind(wxEVT_SET_FOCUS, [this, f](wxFocusEvent& event) {
                lastFocused_ = f;
                showInsertMode();
                event.Skip();
            });
        }
    Bind(wxEVT_PAINT, &EnterWindow::onPaint, this);
    // File/Print has nothing to print while the data-entry window is active.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& ce) { ce.Enable(false); }, CM_FILE_PRINT);
    Bind(wxEVT_CHAR_HOOK, &EnterWindow::onCharHook, this);
    // Paste of the tool bar saves the entrant and prints "INSTPRNT" for it.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { (void)model_->command(DataEntry::CM_INSTANT_PRINT); },
        DataEntry::CM_INSTANT_PRINT);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& ce) { ce.Enable(true); }, DataEntry::CM_INSTANT_PRINT);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh();
        event.Skip();
    });
    // Runs after the controls and their handlers are in place, since the model works on the screen
    // through them. The device sink is set after that, so input from a device meets a window that
    // is ready.
    model_->setUp();
    WxDeviceUi::instance().setSink(this);
}

// The order matters: the sink goes first so no device input arrives during the teardown, then the
// search list, which refers to this window and its model, then the model, and last the controls
// the model works on. The form itself belongs to the database and stays.
EnterWindow::~EnterWindow() {
    closing_ = true;
    WxDeviceUi::instance().setSink(nullptr);
    if (searchList_) searchList_->Destroy();
    searchList_ = nullptr;
    model_.reset();
    destroyControls(database_.form);
    if (openWindow == this) openWindow = nullptr;
    workspaceState().enterOpen = false;
}

// Takes the armed message off the status bar, then asks the model. After close() the answer is yes
// at once, so the model is not asked a second time when the frame goes.
bool EnterWindow::CanClose() {
    armedText("");
    return closing_ || model_->leaveForClose();
}

// The window's commands come from its own keys; it answers no menu command, so the main
// window's items keep their own route.
bool EnterWindow::handlesCommand(int) const { return false; }

void EnterWindow::showRecordNumber(int n, bool toFront) {
    model_->showRecord(n);
    if (toFront)
        if (auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent())) frame->Activate();
}

// Fills the controls from the record and, for a create-only role, sets again which fields can be
// typed in, because that changes with the record shown. Protected fields stay locked either way.
void EnterWindow::showRecord() {
    fillControls(database_.form);
    // A role that may create but not edit types into a new entrant only.
    if (createOnly_ && model_) {
        for (FieldDef* f = database_.form; f; f = f->next)
            if (isDataField(f) && f->editControl) f->editControl->SetEditable(model_->mayType() && !f->isProtected());
    }
    // The first unprotected data field becomes the fallback of focusedField(), so input after a
    // change of record starts there unless another field has the focus.
    for (FieldDef* f = database_.form; f; f = f->next)
        if (isDataField(f) && f->editControl && !f->isProtected()) {
            lastFocused_ = f;
            break;
        }
    Refresh();
}

// The :: is needed: inside the class the member's name hides the free function that does the work.
void EnterWindow::readControls() { ::readControls(database_.form); }

// Gives the field whose control has the focus. If the focus is elsewhere in this window, or
// nowhere in the program, the last focused field stands in, so device input still finds its field;
// if it is in another window of the program the result is null.
FieldDef* EnterWindow::focusedField() {
    wxWindow* focus = wxWindow::FindFocus();
    for (FieldDef* f = database_.form; focus && f; f = f->next)
        if (isDataField(f) && f->editControl && static_cast<wxWindow*>(f->editControl) == focus) return f;
    if (focus && !IsDescendant(focus)) return nullptr;
    return lastFocused_;
}

FieldText EnterWindow::fieldText(FieldDef& field) {
    REdit* edit = editOf(field);
    if (!edit) return {};
    return {engineText(edit->GetValue()), static_cast<int>(edit->GetInsertionPoint())};
}

// ChangeValue() sends no text event, unlike SetValue(), and is skipped when the text is unchanged.
// The caret is kept inside the text: 12 in a text of 8 characters becomes 8.
void EnterWindow::setFieldText(FieldDef& field, const FieldText& text) {
    REdit* edit = editOf(field);
    if (!edit) return;
    if (engineText(edit->GetValue()) != text.text) edit->ChangeValue(wxText(text.text));
    edit->SetInsertionPoint(std::clamp<long>(text.caret, 0, edit->GetLastPosition()));
}

void EnterWindow::focus(FieldDef& field) {
    // Recorded here directly, so focusedField() has the right fallback even before the focus event
    // has been handled.
    lastFocused_ = &field;
    if (REdit* edit = editOf(field)) edit->SetFocus();
    showInsertMode();
}

void EnterWindow::showInsertMode() {
    ui::uiHost().setPaneText(ui::StatusPane::Insert, fieldInsertMode() ? "INS" : "OVR");
}

void EnterWindow::statusChanged() { Refresh(); }
void EnterWindow::repaint() { Refresh(); }

// closing_ makes a second call do nothing and lets CanClose() agree without a question. The frame
// is destroyed later because the caller may be the model, which this window owns and which must
// finish first.
void EnterWindow::close() {
    if (closing_) return;
    closing_ = true;
    if (wxWindow* frame = GetParent()) CallAfter([frame] { frame->Destroy(); });
}

void EnterWindow::beep() { wxBell(); }

void EnterWindow::armedText(const std::string& text) {
    if (auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent()))
        if (wxMDIParentFrame* main = frame->GetMDIParent(); main && main->GetStatusBar())
            main->GetStatusBar()->SetStatusText(wxText(text));
}

// The command is queued for the main window, so it runs after the current key or model call has
// returned.
void EnterWindow::clientCommand(int id) {
    auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent());
    wxMDIParentFrame* main = frame ? frame->GetMDIParent() : nullptr;
    if (!main) return;
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(main);
    main->GetEventHandler()->AddPendingEvent(event);
}

// A browser already held is just brought to the front. Otherwise the main window opens one and its
// cursor is moved to the record.
void EnterWindow::browse(int record) {
    if (browser_) {
        browser_->Activate();
        return;
    }
    auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent());
    auto* main = frame ? dynamic_cast<ChildOwner*>(frame->GetMDIParent()) : nullptr;
    if (!main) {
        // A frame that is not the main window is only sent the browser command.
        clientCommand(CM_BROWSE_DATABASE);
        return;
    }
    // An open database browser comes to the front and shows the record.
    browser_ = main->openDatabaseBrowser(record);
    syncBrowse(record);
}

// Does nothing without a browser, or when the frame's work window is not a BrowseWindow.
void EnterWindow::syncBrowse(int record) {
    if (!browser_) return;
    if (auto* browser = dynamic_cast<BrowseWindow*>(browser_->workWindow())) browser->followRecord(record);
}

void EnterWindow::showSearchList(FieldDef& field, const std::vector<int>& records, bool distinctValues) {
    // A list already open is closed first, which also shows again the controls it had hidden.
    closeSearchList();
    REdit* edit = editOf(field);
    if (!edit || records.empty()) return;
    const int top = edit->GetRect().GetBottom() + 1;
    // One row more than the records shown: 3 records give 4 cell heights, 40 records give 16.
    const int rows = std::min(static_cast<int>(records.size()), kListMaxRows) + 1;
    const int columns = database_.form ? database_.form->col : 80;
    // A list of distinct values sits under its field, two cells wider than the field; a list of
    // whole records starts at the fourth column and spans most of the form, at least 10 cells.
    wxRect place = distinctValues
                       ? wxRect(field.col * cell_.width - 2, top, (field.length + 2) * cell_.width, rows * cell_.height)
                       : wxRect(3 * cell_.width, top, std::max(columns - 5, 10) * cell_.width, rows * cell_.height);
    searchList_ = new DBSearch(this, field, records, distinctValues, place);
    for (FieldDef* f = database_.form; f; f = f->next)
        if (f->editControl) {
            // Edit controls whose top edge falls within the list's height are hidden, wherever
            // they stand across the form, so they do not overlap it; the searched field stays
            // visible. A list at y 100 that is 64 high hides those with tops from 100 to 163.
            const wxRect r = static_cast<wxWindow*>(f->editControl)->GetRect();
            if (r.y >= place.y && r.y <= place.GetBottom() && f != &field)
                static_cast<wxWindow*>(f->editControl)->Hide();
        }
}

// The call can come from the list's own key handler, as with Esc, so the list is hidden now and
// destroyed once that handler has returned. searchList_ is cleared first, so nothing uses the old
// list meanwhile.
void EnterWindow::closeSearchList() {
    if (!searchList_) return;
    DBSearch* list = searchList_;
    searchList_ = nullptr;
    list->Hide();
    CallAfter([list] { list->Destroy(); });
    for (FieldDef* f = database_.form; f; f = f->next)
        if (f->editControl) static_cast<wxWindow*>(f->editControl)->Show();
}

// Deferred because the list calls this from its own mouse or key handler and must not be closed
// under it. A pick of 0 or more is a record number, -1 means no row was selected, and -2 that a
// distinct value is already in the field.
void EnterWindow::pickFromList(int pick) {
    CallAfter([this, pick] { model_->applySearchPick(pick); });
}

// The cast keeps characters above 127 positive: byte 0xE9 arrives as 233, not -23.
void EnterWindow::typeKey(char c) {
    if (FieldDef* field = focusedField()) model_->typeInto(*field, static_cast<unsigned char>(c));
}

void EnterWindow::enterKey() {
    if (FieldDef* field = focusedField()) model_->fieldKey(*field, DataEntry::FieldKey::Enter);
}

// False when the number names no data field. The caret goes behind the last character.
bool EnterWindow::putFieldText(int fieldNumber, const std::string& text) {
    FieldDef* field = database_.getField(fieldNumber);
    if (!field || !isDataField(field)) return false;
    setFieldText(*field, {text, static_cast<int>(text.size())});
    return true;
}

void EnterWindow::saveScreen() { model_->command(DataEntry::CM_SAVE); }

// The menu can live on the stack and its handler hold references, because PopupMenu() returns
// after the menu has closed.
void EnterWindow::fieldMenu(FieldDef& field) {
    wxMenu menu;
    menu.Append(CM_FIELD_CUT, "Cu&t");
    menu.Append(CM_FIELD_COPY, "&Copy");
    menu.Append(CM_FIELD_PASTE, "&Paste");
    menu.Append(CM_FIELD_DELETE, "&Delete");
    menu.Append(CM_FIELD_ALT_KEYS, "&Alt Keys");
    menu.Append(CM_FIELD_PROPERTIES, "&Properties");
    menu.Append(CM_FIELD_SEND_EMAIL, "&Send e-mail");
    if (changeEventOffered()) menu.Append(CM_CHANGE_EVENT, "Change &event");
    menu.Bind(wxEVT_MENU, [this, &field](wxCommandEvent& event) { fieldCommand(field, event.GetId()); });
    if (REdit* edit = editOf(field)) edit->PopupMenu(&menu);
}

void EnterWindow::fieldCommand(FieldDef& field, int id) {
    REdit* edit = editOf(field);
    if (!edit) return;
    switch (id) {
    case CM_FIELD_CUT: edit->Cut(); break;
    case CM_FIELD_COPY: edit->Copy(); break;
    case CM_FIELD_PASTE: edit->Paste(); break;
    case CM_FIELD_DELETE: edit->RemoveSelection(); break;
    case CM_FIELD_ALT_KEYS:
        closeSearchList();
        runAltKeys(this, database_, field);
        break;
    // The dialog may change the field's style, so it is applied again afterwards; the toolkit's
    // length limit is then lifted once more, as in the constructor, because typing keeps the
    // length itself.
    case CM_FIELD_PROPERTIES:
        closeSearchList();
        focus(field);
        runFieldInfo(this, field, false, &database_);
        edit->applyFieldStyle();
        edit->SetMaxLength(0);
        break;
    case CM_FIELD_SEND_EMAIL: sendEmail(field); break;
    case CM_CHANGE_EVENT: changeEvent(*this, field); break;
    default: break;
    }
}

void EnterWindow::sendEmail(FieldDef& field) {
    closeSearchList();
    focus(field);
    // The address as stored in the record, not what was typed since.
    std::string stored =
        field.text ? std::string(field.text, strnlen(field.text, static_cast<size_t>(std::max(field.length, 0)))) : "";
    // The stored text is read up to the field's length, as it may have no terminator, and its
    // padding is cut here. An empty address ends without a message; one that gives no link gets
    // the warning.
    trimRight(stored);
    if (stored.empty()) return;
    const std::string link = mailtoLink(stored);
    if (link.empty()) {
        warningBox("Not an e-mail address");
        return;
    }
    // An argument list: no shell ever sees the field's text.
    platform::spawnDetached({"xdg-open", link});
}

// Takes the characters from 32 to 255, which fit one byte of the record: 'é' (233) goes to the
// model, '€' (8364) does not. Keys with Ctrl or Alt are refused as well.
bool EnterWindow::fieldChar(FieldDef& field, wxKeyEvent& event) {
    const int key = event.GetUnicodeKey() != WXK_NONE ? event.GetUnicodeKey() : event.GetKeyCode();
    if (key < ' ' || key >= 256 || event.ControlDown() || event.AltDown()) return false;
    model_->typeInto(field, static_cast<unsigned char>(key));
    return true;
}

// Returns true when the key was used up. onCharHook has tried the command table before, so Alt-F4
// or Alt-F10 do not arrive here; Alt with a letter or digit goes to the model as a capital or
// digit.
bool EnterWindow::fieldKeyDown(FieldDef& field, const wxKeyEvent& event) {
    using Key = DataEntry::FieldKey;
    const int code = event.GetKeyCode();
    const bool alt = event.AltDown() && !event.ControlDown();
    if (alt && code == WXK_F7) {
        model_->fieldKey(field, Key::DittoField);
        return true;
    }
    if (alt && ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))) {
        model_->altKey(field, static_cast<char>(std::toupper(code)));
        return true;
    }
    // Other Ctrl and Alt combinations are left to the edit control, so Ctrl+C and Ctrl+V work
    // there as usual.
    if (event.ControlDown() || event.AltDown()) return false;
    switch (code) {
    case WXK_TAB: model_->fieldKey(field, event.ShiftDown() ? Key::BackTab : Key::Tab); return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: model_->fieldKey(field, Key::Enter); return true;
    case WXK_UP: model_->fieldKey(field, Key::Up); return true;
    case WXK_DOWN:
        // For a new entry, Down in a search or type-ahead field moves into the open list instead
        // of being passed on as a field key.
        if (searchList_ && model_->newEntry() && ((field.flags & kFlagDatabaseSearch) || field.typeAhead)) {
            searchList_->SetFocus();
            return true;
        }
        model_->fieldKey(field, Key::Down);
        return true;
    case WXK_LEFT: model_->fieldKey(field, Key::Left); return true;
    case WXK_RIGHT: model_->fieldKey(field, Key::Right); return true;
    case WXK_END: model_->fieldKey(field, Key::End); return true;
    case WXK_BACK: model_->fieldKey(field, Key::Backspace); return true;
    case WXK_DELETE: model_->fieldKey(field, Key::Delete); return true;
    case WXK_INSERT: model_->fieldKey(field, Key::Insert); return true;
    default: return false;
    }
}

// Sees keys before the focused control does. With the focus in the search list, keys other than
// Esc pass on to DBSearch::onKey; otherwise the table would take Page Up, Page Down and others
// from it.
void EnterWindow::onCharHook(wxKeyEvent& event) {
    if (searchList_ && wxWindow::FindFocus() == searchList_ && event.GetKeyCode() != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    if (const int id = commandOfKey(event.GetModifiers(), event.GetKeyCode())) {
        model_->command(id);
        return;
    }
    if (FieldDef* field = focusedField(); field && fieldKeyDown(*field, event)) return;
    event.Skip();
}

void EnterWindow::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int h = cell_.height;
    const wxColour background = colourOf(Settings.enterBgColor);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // Record 0 stands for a number without an entrant and fills the window with red. With 16 pixel
    // cells and a height of 600, the three lines start at 108, 204 and 300.
    if (model_ && model_->currentRecord() == 0) {
        dc.SetBrush(wxBrush(wxColour(255, 0, 0)));
        dc.DrawRectangle(0, 0, size.x, size.y);
        wxFont big(wxFontInfo(wxSize(0, 6 * h)).Family(wxFONTFAMILY_SWISS).Bold());
        dc.SetFont(big);
        dc.SetTextForeground(colourOf(6));
        int y = size.y / 2 - 12 * h;
        for (const char* line : {"UNREGISTERED", "RUNNER", "NUMBER"}) {
            const wxSize extent = dc.GetTextExtent(line);
            dc.DrawText(line, (size.x - extent.x) / 2, y);
            y += 6 * h;
        }
    }
    // Both bands are measured from the bottom: at a height of 600 with 16 pixel cells the status
    // band covers 562 to 580 and the key band 580 to 598. They share one pixel row, which the
    // status band, drawn second, wins.
    const wxRect status(0, size.y - 2 * h - 6, size.x, h + 3);
    const wxRect keys(0, status.y + h + 2, size.x, h + 3);
    dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
    dc.DrawRectangle(keys);
    dc.SetFont(wxFontInfo(wxSize(0, std::max(h - 4, 8))).Family(wxFONTFAMILY_SWISS));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxSize band = dc.GetTextExtent(kKeyBand);
    dc.DrawText(kKeyBand, (size.x - band.x) / 2, keys.y + 1);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(status);
    dc.SetFont(wxFontInfo(wxSize(0, std::max(h - 4, 8))).Family(wxFONTFAMILY_SWISS).Bold());
    if (model_) dc.DrawText(wxText(model_->statusText()), status.x + 10, status.y + 2);
}

DBSearch::DBSearch(EnterWindow* owner, FieldDef& field, const std::vector<int>& records, bool distinctValues,
                   const wxRect& place)
    : wxListBox(owner, kSearchListId, place.GetPosition(), place.GetSize()),
      owner_(owner),
      field_(field),
      records_(records),
      distinctValues_(distinctValues) {
    SetFont(screenFont());
    RecordEngine& db = owner->model().database();
    std::vector<char> buffer;
    // Rows are appended in the order of records_, so a row's index is also the index of its
    // record; choose() depends on this, and sorting the list box would break it.
    for (int r : records_) {
        std::string row;
        if (distinctValues_) {
            // One byte more than the field, set to zero, so a value that fills the field still
            // ends in a terminator.
            buffer.assign(static_cast<size_t>(std::max(field.length, 0)) + 1, 0);
            db.ReadFieldBuffer(r, &field, buffer.data());
            row = buffer.data();
        } else {
            for (FieldDef* f = db.form; f; f = f->next) {
                if (!isDataField(f) || !(f->flags & (kFlagDatabaseSearch | kFlagDatabaseView))) continue;
                buffer.assign(static_cast<size_t>(std::max(f->length, 0)) + 1, 0);
                db.ReadFieldBuffer(r, f, buffer.data());
                row += buffer.data();
                // Trimming the row built so far removes this field's padding, and also the
                // previous blank when the field is empty, so one blank separates the values:
                // "SMITH   " and "ANN  " give "SMITH ANN ".
                trimRight(row);
                row += ' ';
            }
        }
        Append(wxText(row));
    }
    if (GetCount() > 0) SetSelection(0);
    Bind(wxEVT_KEY_DOWN, &DBSearch::onKey, this);
    // A single click picks. Below the last row the selection stays as it was, and choose() takes
    // that row.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        const int row = HitTest(event.GetPosition());
        if (row != wxNOT_FOUND) SetSelection(row);
        choose();
    });
}

void DBSearch::move(int step) {
    if (GetCount() == 0) return;
    // Steps stop at the ends: from row 15 of 20, a page of 13 would reach 28 and lands on row 19.
    const int row = std::clamp(GetSelection() + step, 0, static_cast<int>(GetCount()) - 1);
    SetSelection(row);
}

void DBSearch::onKey(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_DOWN: move(1); break;
    case WXK_UP: move(-1); break;
    case WXK_PAGEDOWN: move(kListPageStep); break;
    case WXK_PAGEUP: move(-kListPageStep); break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: choose(); break;
    case WXK_ESCAPE: owner_->command(DataEntry::CM_ESCAPE); break;
    default: event.Skip();
    }
}

// For distinct values the text is read again from the row's record, put into the field with the
// caret at its end, and the field gets the focus back before -2 is reported. For whole records the
// record number itself is the pick.
void DBSearch::choose() {
    const int row = GetSelection();
    if (distinctValues_) {
        if (row != wxNOT_FOUND) {
            RecordEngine& db = owner_->model().database();
            std::vector<char> buffer(static_cast<size_t>(std::max(field_.length, 0)) + 1, 0);
            db.ReadFieldBuffer(records_[static_cast<size_t>(row)], &field_, buffer.data());
            std::string value = buffer.data();
            trimRight(value);
            owner_->setFieldText(field_, {value, static_cast<int>(value.size())});
        }
        owner_->focus(field_);
        owner_->pickFromList(-2);
        return;
    }
    owner_->pickFromList(row == wxNOT_FOUND ? -1 : records_[static_cast<size_t>(row)]);
}

// Returns the new frame. Null means that an open window was used, moved to the record if that is
// not negative, or that there is no MDI main window or no form to show.
Child* openEnterWindow(wxWindow* mainFrame, int record, const EntryProfile* workstation) {
    if (EnterWindow* open = EnterWindow::current()) {
        if (record >= 0) open->showRecordNumber(record, true);
        return nullptr;
    }
    auto* parent = dynamic_cast<wxMDIParentFrame*>(mainFrame);
    RecordEngine* database = raceDatabase().mainDatabase();
    if (!parent || !database || !database->form) return nullptr;
    auto* child = new Child(parent, "Enter/Edit Names");
    child->menuResource = MENU_RACE;
    auto* window = new EnterWindow(child, *database, record, workstation);
    child->setWorkWindow(window, window);
    const CellSize cell = screenCell(window);
    // The form's first element is read for the form's size, with 80 by 24 as the least. One column
    // is added at the side, and two rows and 8 pixels below for the two bands: cells of 8 by 16
    // give 648 by 424.
    const int columns = std::max(database->form->col, 80);
    const int rows = std::max(database->form->row, 24);
    child->SetClientSize((columns + 1) * cell.width, rows * cell.height + 2 * cell.height + 8);
    child->Move(0, 0);
    child->Show();
    workspaceState().enterOpen = true;
    // Comes after Show(), as a hidden window cannot take the keyboard focus.
    window->model().focusFirstField();
    return child;
}

// Without an entryProfile callback the window opens with no workstation role, so no edit control
// is locked for lack of a right.
Child* openEnterWindow(wxWindow* mainFrame, int record, const CommandProfile& profile) {
    if (!profile.entryProfile) return openEnterWindow(mainFrame, record);
    EntryProfile entry;
    profile.entryProfile(entry);
    return openEnterWindow(mainFrame, record, &entry);
}

#include "ui/racedb/browse_window.h"

#include "core/app_globals.h"
#include "core/help.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "ui/output/print_jobs.h"
#include "racedb/browse_edit_completion.h"
#include "output/text_printout.h"
#include "racedb/race_database.h"
#include "racedb/record_engine.h"
#include "ui/base/cell_editor.h"
#include "ui/base/cell_rect.h"
#include "ui/base/command_ids.h"
#include "ui/racedb/enter_window.h"
#include "ui/base/text_drawing.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/mdi.h>

namespace {

enum {
    ID_VERTICAL = 24989,
    ID_HORIZONTAL = 24990,
    ID_RECORD_BUTTON = 24991,
    ID_HEADER_BUTTON = 1031,
    ID_EDIT_FIELD = 11300,
    ID_EDIT_ENTRY = 25069,
};

// A page of the printed list: 100 lines of the default font, small enough that they fit.
constexpr int kLinesPerPage = 100;
constexpr double kPrintLinesPerInch = 10.0;
constexpr int kPrintPitch = 16;
constexpr int kRecordBand = 8;  // columns of the record numbers

wxFont gridFont() { return fixedPitchFont(); }

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(BrowseWindow, wxWindow)
    EVT_PAINT(BrowseWindow::Paint)
    EVT_SIZE(BrowseWindow::EvSize)
    EVT_CHAR_HOOK(BrowseWindow::EvCharHook)
    EVT_LEFT_DOWN(BrowseWindow::EvLButtonDown)
    EVT_LEFT_DCLICK(BrowseWindow::EvLButtonDblClk)
    EVT_RIGHT_DOWN(BrowseWindow::EvRButtonDown)
    EVT_MOUSEWHEEL(BrowseWindow::EvMouseWheel)
    EVT_MENU(CM_FILE_PRINT, BrowseWindow::CmPrint)
    EVT_UPDATE_UI(CM_FILE_PRINT, BrowseWindow::CePrint)
    EVT_MENU(ID_EDIT_FIELD, BrowseWindow::CmEditField)
    EVT_MENU(ID_EDIT_ENTRY, BrowseWindow::CmEditEntry)
    EVT_UPDATE_UI(ID_EDIT_FIELD, BrowseWindow::CeEdit)
    EVT_UPDATE_UI(ID_EDIT_ENTRY, BrowseWindow::CeEdit)
    EVT_BUTTON(ID_RECORD_BUTTON, BrowseWindow::CmSortByRecord)
    EVT_BUTTON(ID_HEADER_BUTTON, BrowseWindow::CmSortByColumn)
    EVT_COMBOBOX(wxID_ANY, BrowseWindow::CmChooseColumn)
    EVT_MENU(EditBox::kCmEnter, BrowseWindow::CmBoxKey)
    EVT_MENU(EditBox::kCmUp, BrowseWindow::CmBoxKey)
    EVT_MENU(EditBox::kCmDown, BrowseWindow::CmBoxKey)
    EVT_MENU(EditBox::kCmEditCancelled, BrowseWindow::CmBoxKey)
wxEND_EVENT_TABLE()
// clang-format on

BrowseWindow::BrowseWindow(wxWindow* parent, BrowseProfile profile, const std::vector<int>* records, int startRecord)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      profile_(std::move(profile)),
      store_(recordStore()),
      model_(store_, browseColumns(raceDatabase().mainForm())) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(gridFont());
    if (model_.open(records, startRecord) != RecordStatus::Ok) warningBox("The records of the race cannot be read");
    const std::vector<int>& listed = model_.records();
    if (profile_.unlistedStartOnLastRow && startRecord >= 0 &&
        std::find(listed.begin(), listed.end(), startRecord) == listed.end())
        model_.setCursor(model_.count() - 1);
    if (profile_.completeEdits)
        model_.completeEdit = [](int record, std::string& image, bool trackedChanged) {
            if (RecordEngine* database = raceDatabase().mainDatabase())
                completeBrowseEdit(*database, record, image, trackedChanged);
        };
    Bind(wxEVT_MENU, &BrowseWindow::CmDelete, this, profile_.deleteCommand);
    Bind(wxEVT_UPDATE_UI, &BrowseWindow::CeDelete, this, profile_.deleteCommand);
    Bind(wxEVT_SCROLL_CHANGED, &BrowseWindow::EvScroll, this);
    Bind(wxEVT_SCROLL_THUMBTRACK, &BrowseWindow::EvScroll, this);
    Bind(wxEVT_SCROLL_LINEUP, &BrowseWindow::EvScroll, this);
    Bind(wxEVT_SCROLL_LINEDOWN, &BrowseWindow::EvScroll, this);
    Bind(wxEVT_SCROLL_PAGEUP, &BrowseWindow::EvScroll, this);
    Bind(wxEVT_SCROLL_PAGEDOWN, &BrowseWindow::EvScroll, this);
    makeControls();
}

BrowseWindow::~BrowseWindow() {
    if (profile_.closed) profile_.closed();
}

bool BrowseWindow::handlesCommand(int id) const {
    return id == profile_.deleteCommand || eventTableHasCommand(GetEventTable(), id);
}

int BrowseWindow::cellWidth() const {
    // The font's own advance, rounded up: its average width may be a fraction less, and a
    // long value would then run into the next field.
    const int sample = 20;
    const int width = GetTextExtent(wxString('0', sample)).x;
    return std::max((width + sample - 1) / sample, 1);
}

wxRect BrowseWindow::footerTextArea() const {
    const wxSize size = GetClientSize();
    const int ch = std::max(GetCharHeight(), 1);
    return wxRect(cellWidth(), size.y - ch, std::max(size.x - cellWidth(), 0), ch);
}

int BrowseWindow::visibleRows() const {
    const int rows = GetClientSize().y / std::max(GetCharHeight(), 1);
    return std::max(rows - 5, 1);
}

int BrowseWindow::rowAt(int y) const {
    const int ch = std::max(GetCharHeight(), 1);
    return model_.top() + (y - ch / 2) / ch - 1;
}

void BrowseWindow::makeControls() {
    const int cw = cellWidth(), ch = GetCharHeight();
    const int h = ch * 3 / 2;
    recordButton_ = new wxButton(this, ID_RECORD_BUTTON, "Record", wxPoint(1, 1), wxSize(kRecordBand * cw, h));
    vertical_ = new wxScrollBar(this, ID_VERTICAL, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    search_ = new EditBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 23);
    wxArrayString choices;
    for (const std::string& c : model_.searchChoices()) choices.Add(WxUiHost::toWx(c));
    chooser_ = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, choices, wxCB_DROPDOWN);
    const int chosen = Settings.browseSearchField;
    if (chosen >= 0 && chosen < static_cast<int>(choices.size())) chooser_->SetSelection(chosen);
    horizontal_ = new wxScrollBar(this, ID_HORIZONTAL, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    horizontal_->SetScrollbar(0, 3, static_cast<int>(model_.columns().size()), 3);
    makeHeaderButtons();
    search_->SetFocus();
}

void BrowseWindow::makeHeaderButtons() {
    for (wxButton* b : headerButtons_) b->Destroy();
    headerButtons_.clear();
    const int cw = cellWidth(), ch = GetCharHeight();
    const int usable = GetClientSize().x / std::max(cw, 1) - 9;
    const int lm = kRecordBand * cw + 1;
    int position = 0;
    const auto& columns = model_.columns();
    for (size_t i = static_cast<size_t>(firstField_); i < columns.size(); ++i) {
        const BrowseColumn& c = columns[i];
        if (!c.name.empty() && c.search && position + c.length + 1 < usable) {
            auto* button = new wxButton(
                this, ID_HEADER_BUTTON, WxUiHost::toWx(c.name.substr(0, static_cast<size_t>(c.length))),
                wxPoint(lm + position * cw - 2, 1), wxSize((c.length + 1) * cw, ch * 3 / 2), wxBU_EXACTFIT);
            button->SetClientData(reinterpret_cast<void*>(i));
            headerButtons_.push_back(button);
        }
        position += c.length + 1;
    }
}

void BrowseWindow::EvSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    const int cw = cellWidth(), ch = GetCharHeight();
    const int h = ch * 3 / 2;
    const int sb = cw * 5 / 2;
    const int lm = kRecordBand * cw + 1;
    int y = size.y - h;
    if (vertical_) vertical_->SetSize(size.x - sb, 0, sb, std::max(y, 1));
    y -= ch;
    if (search_) search_->SetSize(lm, y, 23 * cw, h);
    if (chooser_) chooser_->SetSize(lm + 23 * cw, y, 23 * cw, h);
    const int hx = lm + 46 * cw;
    if (horizontal_) horizontal_->SetSize(hx, y, std::max(size.x - hx - sb, 1), h);
    makeHeaderButtons();
    Refresh();
    event.Skip();
}

void BrowseWindow::Paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int W = size.x, H = size.y;
    const int cw = cellWidth(), ch = std::max(GetCharHeight(), 1);
    const int rows = H / ch, visible = std::max(rows - 5, 1), usable = W / cw - 9;
    pageStep_ = std::max(rows * 9 / 10, 1);
    if (CellRect* rect = profile_.geometry) {
        rect->right = rect->left + W / cw + 2;
        rect->bottom = rect->top + rows + 3;
    }

    dc.SetFont(gridFont());
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, W, H);
    int hh = ch * 3 / 2, lm = kRecordBand * cw;
    dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(0, 0, W, hh + 1);
    dc.DrawRectangle(0, hh, lm, H - hh);
    ++hh;
    ++lm;

    // Names of the fields that have no sort button.
    const auto& columns = model_.columns();
    dc.SetTextForeground(*wxWHITE);
    int position = 0;
    for (size_t i = static_cast<size_t>(firstField_); i < columns.size(); ++i) {
        const BrowseColumn& c = columns[i];
        if (position < usable) {
            if (!c.name.empty() && !c.search) {
                const wxString name = WxUiHost::toWx(c.name.substr(0, static_cast<size_t>(c.length)));
                dc.SetTextForeground(*wxBLACK);
                dc.DrawText(name, lm + position * cw + 1, 1);
                dc.SetTextForeground(*wxWHITE);
                dc.DrawText(name, lm + position * cw, 0);
            }
            dc.DrawLine(lm + position * cw - 2, 0, lm + position * cw - 2, hh);
        }
        position += c.length + 1;
    }

    model_.scroll(visible);
    std::vector<std::pair<int, std::string>> shown;
    const bool readable = !profile_.recordsReadable || profile_.recordsReadable();
    if (!readable || model_.readRows(visible, shown) != RecordStatus::Ok) shown.clear();
    for (size_t j = 0; j < shown.size(); ++j) {
        const int y = hh + static_cast<int>(j) * ch;
        const bool atCursor = model_.top() + static_cast<int>(j) == model_.cursor();
        if (atCursor) {
            dc.SetBrush(*wxRED_BRUSH);
            dc.SetPen(*wxRED_PEN);
            dc.DrawRectangle(0, y, W, ch);
        }
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(wxString::Format("%6u", static_cast<unsigned>(shown[j].first)), cw + 1, y + 1);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(wxString::Format("%6u", static_cast<unsigned>(shown[j].first)), cw, y);
        dc.SetTextForeground(atCursor ? *wxWHITE : *wxBLACK);
        position = 0;
        for (size_t i = static_cast<size_t>(firstField_); i < columns.size(); ++i) {
            const BrowseColumn& c = columns[i];
            if (position <= usable)
                dc.DrawText(WxUiHost::toWx(std::string(c.valueIn(shown[j].second))), lm + position * cw, y);
            position += c.length + 1;
        }
    }

    // Footer: its texts go on the line under the search box and the scroll bar.
    const int footer = H - ch * 5 / 2;
    dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
    dc.SetPen(wxPen(wxColour(192, 192, 192)));
    dc.DrawRectangle(0, footer, W, H - footer);
    dc.SetTextForeground(*wxBLACK);
    const wxRect texts = footerTextArea();
    const wxString keys = "Esc: Back  F1: Help  F2: Delete";
    dc.DrawText(keys, W / 2 - dc.GetTextExtent(keys).x / 2, texts.y);
    if (profile_.showTotal) dc.DrawText(wxString::Format("Total: %d", model_.count()), texts.x, texts.y);

    // The bar is set only when it changes: setting it repaints the window, and a painting that
    // set it every time would repaint for ever.
    const std::array<int, 3> bar{std::max(model_.cursor(), 0), pageStep_, std::max(model_.count() + pageStep_ - 2, 1)};
    if (vertical_ && bar != barShown_) {
        barShown_ = bar;
        vertical_->SetScrollbar(bar[0], bar[1], bar[2], bar[1]);
    }
}

void BrowseWindow::moved() {
    Refresh();
    if (vertical_) vertical_->SetThumbPosition(std::max(model_.cursor(), 0));
}

void BrowseWindow::EvCharHook(wxKeyEvent& event) {
    if (!key(event.GetKeyCode(), event.ControlDown(), event.AltDown())) event.Skip();
}

bool BrowseWindow::key(int code, bool control, bool alt) {
    if (alt) {
        if (code != 'E') return false;
        if (profile_.mayEdit) editEntry();
        return true;
    }
    switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (editor_) commitEdit();
        else runSearch();
        break;
    case WXK_ESCAPE:
        if (editor_) {
            discardEdit();
            SetFocus();
            Refresh();
        } else {
            close();  // the window may be gone now
            return true;
        }
        break;
    case WXK_UP:
        if (editor_) {
            model_.setCursor(model_.cursor() - 2);
            commitEdit();
        } else {
            model_.setCursor(model_.cursor() - 1);
        }
        break;
    case WXK_DOWN:
        if (editor_) commitEdit();
        else model_.setCursor(model_.cursor() + 1);
        break;
    case WXK_HOME:
        closingStep();
        if (control) model_.setCursor(0);
        break;
    case WXK_END:
        if (!control) return false;
        closingStep();
        model_.setCursor(model_.count() - 1);
        break;
    case WXK_PAGEDOWN:
        closingStep();
        if (control) model_.lastKeyedRow();
        else model_.setCursor(model_.cursor() + pageStep_);
        break;
    case WXK_PAGEUP:
        closingStep();
        model_.setCursor(control ? 0 : model_.cursor() - pageStep_);
        break;
    case WXK_F2:
        if (control) {
            deleteArmed_ = !deleteArmed_;
            warningBox(deleteArmed_ ? "F2: Delete armed" : "F2: Delete disarmed");
            ui::uiHost().setPaneText(ui::StatusPane::Status, deleteArmed_ ? "Delete armed" : "");
        } else {
            deleteAtCursor();
        }
        break;
    case WXK_F1:
        closingStep();
        showHelpTopic(1015);
        break;
    default: return false;
    }
    model_.scroll(visibleRows());
    moved();
    if (code != WXK_ESCAPE) notifyEntry();
    return true;
}

void BrowseWindow::followRecord(int record) {
    closingStep();
    model_.setCursor(model_.positionOf(record));
    model_.scroll(visibleRows());
    moved();
}

void BrowseWindow::notifyEntry() {
    if (model_.count() == 0) return;
    model_.setCursor(std::clamp(model_.cursor(), 0, model_.count() - 1));
    if (EnterWindow* entry = EnterWindow::current()) entry->showRecordNumber(model_.recordAtCursor(), false);
}

void BrowseWindow::runSearch() {
    int choice = chooser_ ? chooser_->FindString(chooser_->GetValue()) : 0;
    if (choice == wxNOT_FOUND) choice = -1;
    if (model_.search(WxUiHost::fromWx(search_->GetValue()), choice)) search_->Clear();
}

void BrowseWindow::closingStep() {
    if (!editor_) return;
    commitEdit();
    discardEdit();
}

void BrowseWindow::discardEdit() {
    // Keys may still be on their way through the edit box: it goes once they are through.
    if (editor_) editor_->close();
    editor_ = nullptr;
    editRecord_ = -1;
}

void BrowseWindow::commitEdit() {
    if (editRecord_ >= 0 && editColumn_ >= 0)
        (void)model_.commitEdit(editRecord_, editColumn_, WxUiHost::fromWx(editor_->GetValue()));
    discardEdit();
    if (model_.cursor() < model_.count() - 1) model_.setCursor(model_.cursor() + 1);
    model_.scroll(visibleRows());
    editFieldAt(clickColumn_);
}

void BrowseWindow::editFieldAt(int column) {
    clickColumn_ = column;
    if (column <= 7 || model_.cursor() < 0 || model_.cursor() >= model_.count()) {
        discardEdit();
        return;
    }
    const int record = model_.recordAtCursor();
    const auto& columns = model_.columns();
    int x = 7, found = -1;
    for (size_t i = static_cast<size_t>(firstField_); i < columns.size(); ++i) {
        x += columns[i].length + 1;
        if (column < x) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) return;
    std::string image;
    if (store_.read(record, image) != RecordStatus::Ok) return;
    discardEdit();
    const BrowseColumn& c = columns[static_cast<size_t>(found)];
    std::string text(c.valueIn(image));
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    const int cw = cellWidth(), ch = GetCharHeight();
    const int firstColumn = x - c.length;
    editor_ = new CellEditor(this, WxUiHost::toWx(text),
                             wxPoint(firstColumn * cw, (model_.cursor() - model_.top()) * ch + ch * 3 / 2 + 1),
                             wxSize((c.length + 1) * cw, ch + 6), c.length + 2);
    editRecord_ = record;
    editColumn_ = found;
    editor_->SetFocus();
}

void BrowseWindow::deleteAtCursor() {
    if (!profile_.mayDelete) {
        // The right is named in the status bar, as every refusal names it.
        if (!profile_.roleName.empty())
            setStatusText("Refused: the role \"%s\" lacks the right Browse: Delete (deleting an entrant).",
                          profile_.roleName.c_str());
        infoBox("This client's role does\nnot allow you to delete a record.");
        return;
    }
    if (profile_.deleteCommitsEdit) closingStep();
    const int edited = editRecord_;
    const int record = model_.recordAtCursor();
    // The edit of a record that is gone is not written back later.
    if (model_.deleteAtCursor(deleteArmed_) && editor_ && edited == record) discardEdit();
}

void BrowseWindow::editEntry() {
    if (model_.cursor() >= model_.count()) model_.setCursor(model_.count() - 1);
    if (model_.count() == 0 || model_.cursor() < 0) return;
    if (profile_.openEntry) profile_.openEntry(model_.recordAtCursor());
}

void BrowseWindow::close() {
    closingStep();
    if (wxWindow* frame = GetParent()) frame->Close();
}

void BrowseWindow::EvLButtonDown(wxMouseEvent& event) {
    closingStep();
    model_.setCursor(rowAt(event.GetY()));
    model_.scroll(visibleRows());
    moved();
    notifyEntry();
    event.Skip();
}

void BrowseWindow::EvLButtonDblClk(wxMouseEvent& event) {
    closingStep();
    model_.setCursor(rowAt(event.GetY()));
    editEntry();
}

void BrowseWindow::EvRButtonDown(wxMouseEvent& event) {
    if (!profile_.mayEdit && !profile_.mayDelete) return;
    closingStep();
    if (rowAt(event.GetY()) != model_.cursor()) return;
    clickColumn_ = event.GetX() / cellWidth();
    wxMenu menu;
    menu.Append(ID_EDIT_FIELD, "&Edit field");
    menu.Append(ID_EDIT_ENTRY, "&Edit entry\tAlt-E");
    menu.Append(profile_.deleteCommand, "&Delete entry\tF2");
    PopupMenu(&menu, event.GetPosition());
}

void BrowseWindow::EvMouseWheel(wxMouseEvent& event) {
    closingStep();
    const int turns = event.GetWheelRotation() / 120;
    if (turns > 0) model_.setCursor(model_.cursor() - 1);
    else if (turns < 0) model_.setCursor(model_.cursor() + 1);
    else return;
    if (model_.cursor() < 0) {
        model_.setCursor(0);
        return;
    }
    Refresh();
}

void BrowseWindow::EvScroll(wxScrollEvent& event) {
    closingStep();
    if (event.GetEventObject() == horizontal_) {
        firstField_ = std::clamp(event.GetPosition(), 0, std::max(static_cast<int>(model_.columns().size()) - 1, 0));
        makeHeaderButtons();
    } else {
        model_.setCursor(event.GetPosition());
    }
    Refresh();
}

void BrowseWindow::CmEditField(wxCommandEvent&) { editFieldAt(clickColumn_); }
void BrowseWindow::CmEditEntry(wxCommandEvent&) { editEntry(); }

void BrowseWindow::CmDelete(wxCommandEvent&) {
    deleteAtCursor();
    Refresh();
}

void BrowseWindow::CmSortByRecord(wxCommandEvent&) {
    closingStep();
    if (model_.sortByRecord() == 0 && chooser_) chooser_->SetSelection(0);
    Refresh();
    search_->SetFocus();
}

void BrowseWindow::CmSortByColumn(wxCommandEvent& event) {
    auto* button = dynamic_cast<wxButton*>(event.GetEventObject());
    if (!button) return;
    const int choice = model_.sortByColumn(static_cast<int>(reinterpret_cast<intptr_t>(button->GetClientData())));
    if (choice >= 0 && chooser_) chooser_->SetSelection(choice);
    Refresh();
    search_->SetFocus();
}

void BrowseWindow::CmChooseColumn(wxCommandEvent&) {
    if (chooser_ && chooser_->GetSelection() != wxNOT_FOUND) Settings.browseSearchField = chooser_->GetSelection();
}

void BrowseWindow::CmBoxKey(wxCommandEvent& event) {
    switch (event.GetId()) {
    case EditBox::kCmEnter: key(WXK_RETURN, false, false); break;
    case EditBox::kCmUp: key(WXK_UP, false, false); break;
    case EditBox::kCmDown: key(WXK_DOWN, false, false); break;
    case EditBox::kCmEditCancelled:
        if (event.GetEventObject() == editor_) key(WXK_ESCAPE, false, false);
        break;
    default: break;
    }
}

void BrowseWindow::CePrint(wxUpdateUIEvent& ce) { ce.Enable(true); }
void BrowseWindow::CeEdit(wxUpdateUIEvent& ce) { ce.Enable(profile_.mayEdit); }
void BrowseWindow::CeDelete(wxUpdateUIEvent& ce) { ce.Enable(profile_.mayDelete); }

void BrowseWindow::CmPrint(wxCommandEvent&) { print(); }

void BrowseWindow::print() {
    closingStep();
    std::vector<std::string> lines;
    if (model_.printLines(kLinesPerPage, lines) != RecordStatus::Ok) {
        warningBox("The records of the list cannot be read");
        return;
    }
    PrintLayout layout;
    layout.fontName = Settings.defaultFont;
    layout.pitch = kPrintPitch;
    layout.linesPerInch = kPrintLinesPerInch;
    layout.pageLength = kLinesPerPage;
    auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent());
    const wxString title = frame ? frame->GetTitle() : wxString("Browse");
    QVPrintout printout(WxUiHost::fromWx(title), std::move(lines), layout);
    // The print dialog comes first, unless printouts go to the "Print to file" PDF.
    const PrintResult result = printPrintout(printout, this, true);
    if (result == PrintResult::NoPrinter) infoBox("No default printer");
    else if (result == PrintResult::Failed) warningBox("The list could not be printed");
}

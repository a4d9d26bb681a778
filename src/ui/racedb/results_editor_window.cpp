#include "ui/racedb/results_editor_window.h"

#include "core/app_globals.h"
#include "ui/base/color_table.h"
#include "core/help.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/sounds.h"
#include "racedb/browse_model.h"
#include "racedb/event_results.h"
#include "racedb/race_database.h"
#include "racedb/race_events.h"
#include "racedb/race_windows.h"
#include "racedb/record_engine.h"
#include "racedb/results_editor_device.h"
#include "ui/racedb/align_dialog.h"
#include "ui/base/cell_editor.h"
#include "ui/base/edit_box.h"
#include "ui/base/key_button.h"
#include "ui/base/menus.h"
#include "ui/base/passed_keys.h"
#include "ui/base/text_drawing.h"
#include "ui/racedb/results_editor_frame.h"
#include "ui/timing/serial_debug.h"
#include "timing/chip_read_routing.h"
#include "timing/results_editor_device_link.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/mdi.h>

namespace {

constexpr int kRefreshTimer = 3;
constexpr int kRefreshMs = 1000;

// The menu items and pop-up items that are model commands.
struct MenuCommand {
    int id;
    EditorCommand command;
    int argument;
};

constexpr MenuCommand kMenuCommands[] = {
    {RE_EXIT, EditorCommand::Exit, 0},
    {RE_POPUP_INSERT, EditorCommand::Insert, 0},
    {RE_POPUP_EDIT, EditorCommand::Edit, 0},
    {RE_POPUP_DELETE, EditorCommand::Delete, 0},
    {RE_SHOW_SELECTS, EditorCommand::ShowSelects, 0},
    {RE_SHOW_FIELDS, EditorCommand::ShowFields, 0},
    {RE_IMPORT_BOTH_APPEND, EditorCommand::ImportBothAppend, 0},
    {RE_IMPORT_BOTH_REPLACE, EditorCommand::ImportBothReplace, 0},
    {RE_LOAD_TIMES, EditorCommand::LoadTimes, 0},
    {RE_SAVE_NUMBERS, EditorCommand::SaveNumbers, 0},
    {RE_SAVE_TIMES, EditorCommand::SaveTimes, 0},
    {RE_SAVE_BOTH, EditorCommand::SaveBoth, 0},
    {RE_WT_SET_CLOCK, EditorCommand::WtSetClock, 0},
    {RE_WT_MODE_11, EditorCommand::DeviceMode, 11},
    {RE_WT_MODE_10, EditorCommand::DeviceMode, 10},
    {RE_WT_MODE_9, EditorCommand::DeviceMode, 9},
    {RE_WT_RESEND, EditorCommand::WtResend, 0},
    {RE_LOAD_ALL_EVENTS, EditorCommand::LoadAllEvents, 0},
    {RE_WT_MODE_0, EditorCommand::DeviceMode, 0},
    {RE_LOAD_BOTH, EditorCommand::LoadBoth, 0},
    {RE_LOAD_NUMBERS, EditorCommand::LoadNumbers, 0},
    {RE_EXPORT_NUMBERS, EditorCommand::ExportNumbers, 0},
    {RE_EXPORT_TIMES, EditorCommand::ExportTimes, 0},
    {RE_EXPORT_BOTH, EditorCommand::ExportBoth, 0},
    {RE_AMB_MODE_5, EditorCommand::DeviceMode, 5},
    {RE_AMB_MODE_4, EditorCommand::DeviceMode, 4},
    {RE_AMB_MODE_0, EditorCommand::DeviceMode, 0},
    {RE_AMB_MODE_3, EditorCommand::DeviceMode, 3},
    {RE_AUTO_REFRESH, EditorCommand::AutoRefresh, 0},
    {RE_SORT_BY_TIME, EditorCommand::SortByTime, 0},
    {RE_IMPORT_NUMBERS_REPLACE, EditorCommand::ImportNumbersReplace, 0},
    {RE_IMPORT_TIMES_APPEND, EditorCommand::ImportTimesAppend, 0},
    {RE_IMPORT_TIMES_REPLACE, EditorCommand::ImportTimesReplace, 0},
    {RE_SORT_BY_BIB, EditorCommand::SortByBib, 0},
    {RE_IMPORT_NUMBERS_APPEND, EditorCommand::ImportNumbersAppend, 0},
    {RE_AUTO_ALIGN, EditorCommand::AutoAlign, 0},
    {RE_DEBUG_MODE, EditorCommand::DebugMode, 0},
    {RE_EDIT_ENTRY, EditorCommand::EditEntry, 0},
    {RE_INTERPOLATE, EditorCommand::Interpolate, 0},
    {RE_LISTINGS, EditorCommand::Listings, 0},
    {RE_MERGE_MODE, EditorCommand::MergeMode, 0},
    {RE_NOT_FOUND_ADDED, EditorCommand::NotFoundAdded, 0},
    {RE_SELECT_TIMING, EditorCommand::SelectTiming, 0},
    {RE_CHAMPIONCHIP_COMMAND, EditorCommand::ChampionChipCommand, 0},
    {RE_LOAD_CHIP_FILE, EditorCommand::LoadChipFile, 0},
    {RE_CC_MODE_1, EditorCommand::DeviceMode, 1},
    {RE_CC_MODE_2, EditorCommand::DeviceMode, 2},
    {RE_CC_MODE_4, EditorCommand::DeviceMode, 4},
    {RE_CC_MODE_3, EditorCommand::DeviceMode, 3},
    {RE_CC_MODE_5, EditorCommand::DeviceMode, 5},
    {RE_CC_MODE_0, EditorCommand::DeviceMode, 0},
    {CM_RESULTS, EditorCommand::Results, 0},
    {CM_CHIP_AUTO_LOAD, EditorCommand::ChipAutoLoad, 0},
    {CM_CHIP_TO_RESULTS, EditorCommand::ChipMode, 0},
    {CM_CHIP_INSERT_MANUAL_SAVE, EditorCommand::ChipMode, 3},
    {CM_CHIP_INSERT_AUTO_SAVE, EditorCommand::ChipMode, 4},
    {CM_CHIP_TO_KEYBOARD, EditorCommand::ChipMode, 5},
};

const MenuCommand* menuCommand(int id) {
    for (const MenuCommand& m : kMenuCommands)
        if (m.id == id) return &m;
    return nullptr;
}

// The device rows' mode items and the kind of row each belongs to.
struct DeviceItem {
    int id;
    ResultsEditorDevice::Kind kind;
    int mode;
};

constexpr DeviceItem kDeviceItems[] = {
    {RE_CC_MODE_0, ResultsEditorDevice::Kind::ChampionChip, 0},
    {RE_CC_MODE_1, ResultsEditorDevice::Kind::ChampionChip, 1},
    {RE_CC_MODE_2, ResultsEditorDevice::Kind::ChampionChip, 2},
    {RE_CC_MODE_3, ResultsEditorDevice::Kind::ChampionChip, 3},
    {RE_CC_MODE_4, ResultsEditorDevice::Kind::ChampionChip, 4},
    {RE_CC_MODE_5, ResultsEditorDevice::Kind::ChampionChip, 5},
    {RE_CHAMPIONCHIP_COMMAND, ResultsEditorDevice::Kind::ChampionChip, -1},
    {RE_WT_MODE_0, ResultsEditorDevice::Kind::WinningTime, 0},
    {RE_WT_MODE_9, ResultsEditorDevice::Kind::WinningTime, 9},
    {RE_WT_MODE_10, ResultsEditorDevice::Kind::WinningTime, 10},
    {RE_WT_MODE_11, ResultsEditorDevice::Kind::WinningTime, 11},
    {RE_WT_RESEND, ResultsEditorDevice::Kind::WinningTime, -1},
    {RE_WT_SET_CLOCK, ResultsEditorDevice::Kind::WinningTime, -1},
    {RE_AMB_MODE_0, ResultsEditorDevice::Kind::AmbElite, 0},
    {RE_AMB_MODE_3, ResultsEditorDevice::Kind::AmbElite, 3},
    {RE_AMB_MODE_4, ResultsEditorDevice::Kind::AmbElite, 4},
    {RE_AMB_MODE_5, ResultsEditorDevice::Kind::AmbElite, 5},
};

using namespace menu_items;

void registerResultsEditorMenu() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    MenuResource r;
    r.id = MENU_RESULTS_EDITOR;
    r.groups[GROUP_FILE] = {
        sub("&File",
            {
                sub("&Save Numbers && Times",
                    {item(RE_SAVE_NUMBERS, "&Numbers"), item(RE_SAVE_TIMES, "&Times"), item(RE_SAVE_BOTH, "&Both")}),
                sub("&Load Numbers && Times",
                    {item(RE_LOAD_NUMBERS, "&Numbers"), item(RE_LOAD_TIMES, "&Times"), item(RE_LOAD_BOTH, "&Both"),
                     item(RE_LOAD_ALL_EVENTS, "Load &All Events")}),
                sub("&Export Numbers && Times", {item(RE_EXPORT_NUMBERS, "&Numbers"), item(RE_EXPORT_TIMES, "&Times"),
                                                 item(RE_EXPORT_BOTH, "&Both")}),
                sub("Import &Numbers", {item(RE_IMPORT_NUMBERS_APPEND, "&Append ..."),
                                        item(RE_IMPORT_NUMBERS_REPLACE, "&Replace ...\tAlt+F9")}),
                sub("Import &Times",
                    {item(RE_IMPORT_TIMES_APPEND, "&Append ..."), item(RE_IMPORT_TIMES_REPLACE, "&Replace ...")}),
                sub("Import B&oth",
                    {item(RE_IMPORT_BOTH_APPEND, "&Append ..."), item(RE_IMPORT_BOTH_REPLACE, "&Replace ...")}),
                item(RE_LOAD_CHIP_FILE, "&Load Chip file ...\tCtrl+F9"),
                separator(),
                item(RE_SORT_BY_BIB, "Sort by Bib\tAlt+B"),
                item(RE_SORT_BY_TIME, "Sort by time\tAlt+T"),
                separator(),
                item(RE_EXIT, "E&xit event"),
            }),
        sub("&Options",
            {
                item(RE_SHOW_SELECTS, "Show select event\tF6"),
                item(RE_SHOW_FIELDS, "Show additional fields\tF7"),
                item(RE_AUTO_ALIGN, "&Automatic alignment\tAlt+A"),
                item(RE_INTERPOLATE, "&Interpolate\tAlt+I"),
                check(RE_SELECT_TIMING, "&Select timing\tAlt+S"),
                check(RE_MERGE_MODE, "&Merge mode\tAlt+M"),
                check(RE_NOT_FOUND_ADDED, "&Not found added\tAlt+N"),
                check(RE_AUTO_REFRESH, "Auto &Refresh"),
                check(RE_DEBUG_MODE, "&Debug mode\tAlt+D"),
                item(RE_EDIT_ENTRY, "&Enter edit names\tAlt+E"),
                item(RE_LISTINGS, "&Listings\tAlt+L"),
                separator(),
                item(RE_CHAMPIONCHIP_COMMAND, "ChampionChip command\tAlt+Y"),
                check(RE_CC_MODE_1, "&Blocks of 9"),
                check(RE_CC_MODE_2, "&Gesreader"),
                item(RE_WT_RESEND, "&Resend data"),
                item(RE_WT_SET_CLOCK, "&Set WT clock"),
            }),
    };
    r.groups[GROUP_EDIT] = {
        sub("&Database", {item(RE_RESULTS_EDITOR_DATABASE_ENTER, "&Enter/Edit Names"),
                          item(RE_RESULTS_EDITOR_DATABASE_BROWSE, "&Browse database")}),
        sub("&Listings", {item(CM_REPORTS, "&Reports")}),
        item(CM_RESULTS, "&Results"),
    };
    r.groups[GROUP_CONTAINER] = {item(CM_ONLINE_MENU, "Online")};
    registerMenuResource(std::move(r));
}

// The labels of the search fields in the order of their numbers, the bib's first.
std::vector<std::string> searchFieldLabels() {
    std::vector<BrowseColumn> columns = browseColumns(raceDatabase().mainForm());
    std::erase_if(columns, [](const BrowseColumn& c) { return !c.search; });
    std::stable_sort(columns.begin(), columns.end(),
                     [](const BrowseColumn& a, const BrowseColumn& b) { return a.fieldNumber < b.fieldNumber; });
    std::vector<std::string> labels;
    for (const BrowseColumn& c : columns) labels.push_back(c.name);
    return labels;
}

// The grid's font: the system fixed font when it has a fixed pitch, else a fixed-pitch font of
// its size (the desktop's "fixed" font may be a proportional one, whose narrow blanks would
// pull a row's texts away from their columns).
wxFont gridFont() {
    const wxFont system = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
    if (system.IsFixedWidth()) return system;
    return wxFont(wxFontInfo(system.GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
}

wxColour tableColour(int index) {
    const RgbColor& c = colorTable[std::clamp(index, 0, colorTableSize - 1)];
    return wxColour(c.red, c.green, c.blue);
}

// The key as the model's key table takes it; None for one it has no entry for.
EditorKeyPress editorKey(const wxKeyEvent& event) {
    EditorKeyPress k;
    k.ctrl = event.ControlDown();
    k.alt = event.AltDown();
    k.shift = event.ShiftDown();
    const int code = event.GetKeyCode();
    switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: k.key = EditorKey::Enter; break;
    case WXK_ESCAPE: k.key = EditorKey::Esc; break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: k.key = EditorKey::Home; break;
    case WXK_END:
    case WXK_NUMPAD_END: k.key = EditorKey::End; break;
    case WXK_UP:
    case WXK_NUMPAD_UP: k.key = EditorKey::Up; break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: k.key = EditorKey::Down; break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: k.key = EditorKey::PageUp; break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: k.key = EditorKey::PageDown; break;
    default:
        if (code >= WXK_F1 && code <= WXK_F12) {
            k.key = static_cast<EditorKey>(static_cast<int>(EditorKey::F1) + (code - WXK_F1));
        } else if ((k.ctrl || k.alt) && code >= 'A' && code <= 'Z') {
            k.key = EditorKey::Letter;
            k.letter = static_cast<char>(code);
        } else if ((k.ctrl || k.alt) && code >= '0' && code <= '9') {
            k.key = EditorKey::Digit;
            k.digit = code - '0';
        }
        break;
    }
    return k;
}

}  // namespace

ResultsEditorWindow::ResultsEditorWindow(wxWindow* parent, std::unique_ptr<ResultsEditorHost> host, EventResults& event,
                                         int cascadeIndex, ResultsEditorProfile profile)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      host_(std::move(host)),
      event_(event),
      font_(gridFont()),
      keyBarFont_(wxFontInfo(wxSize(0, std::max(sysCharHeight, 12))).FaceName("Arial")),
      refresh_(this, kRefreshTimer) {
    registerResultsEditorMenu();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(font_);
    // A cell is as wide as the font's widest advance, so that no text runs past its cells.
    cw_ = std::max((GetTextExtent("0000000000").x + 9) / 10, std::max(GetTextExtent("W").x, 1));
    ch_ = std::max(GetCharHeight(), 1);
    EditorCallbacks callbacks;
    callbacks.align = [this](const AlignQuestion& question) {
        const auto [insert, skip] = alignQuestionButtons(question);
        if (question.kind == AlignQuestion::Kind::Done) {
            repaint();
            Update();
        }
        AlignDialog dialog(this, WxUiHost::toWx(alignQuestionText(question, Settings.fractionalTimes)), insert, skip);
        return dialog.ask();
    };
    callbacks.chooseFile = [this](EditorFileKind kind, bool save, const std::string& initial) {
        return chooseFile(kind, save, initial);
    };
    callbacks.chooseChipFiles = [this](const std::string& initial) { return chooseChipFiles(initial); };
    callbacks.showAlignment = [this] {
        repaint();
        Update();
    };
    model_ = std::make_unique<ResultsEditorModel>(event, cascadeIndex, std::move(callbacks), profile);

    model_->setSearchFieldLabels(searchFieldLabels());

    commandLine_ = new EditBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 23);
    commandLine_->SetFont(font_);
    scroll_ = new wxScrollBar(this, RE_SCROLL_BAR, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    wxArrayString names;
    for (EventResults* e : raceEvents().all()) names.Add(WxUiHost::toWx(e->name));
    events_ = new wxComboBox(this, wxID_ANY, WxUiHost::toWx(event.name), wxDefaultPosition, wxDefaultSize, names,
                             wxCB_DROPDOWN | wxCB_READONLY);
    go_ = new KeyButton(this, RE_GO, "Go", wxDefaultPosition, wxDefaultSize);
    count_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    count_->SetFont(font_);
    if (model_->profile().pastePrintsResult) {
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { run(EditorCommand::InstantResult); }, CM_EDIT_PASTE);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& ce) { ce.Enable(true); }, CM_EDIT_PASTE);
    }
    for (const auto& type : {wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN})
        scroll_->Bind(type, &ResultsEditorWindow::EvScroll, this);
}

ResultsEditorWindow::~ResultsEditorWindow() {
    refresh_.Stop();
    if (cell_) cell_->close();
    if (!detached_ && event_.editorWindow() == GetParent()) event_.setEditorWindow(nullptr);
    if (serialDebugWindow && serialDebugWindow->GetParent() == this) {
        serialDebugWindow->Destroy();
        serialDebugWindow = nullptr;
    }
    ui::uiHost().setPaneText(ui::StatusPane::Status, "");
}

bool ResultsEditorWindow::setup() {
    if (!model_->setup()) return false;
    device_ = resultsEditorDevice(event_);
    model_->bindDevice(device_.get());
    placeControls();
    if (auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent())) caption_ = frame->GetTitle();
    showMode();
    refresh_.Start(kRefreshMs);
    focusBox();
    return true;
}

void ResultsEditorWindow::showMode() {
    auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent());
    if (!frame || caption_.empty()) return;
    const wxString title = caption_ + " (" + ResultsEditorModel::modeText(model_->mode()) + ")";
    if (frame->GetTitle() != title) frame->SetTitle(title);
}

bool ResultsEditorWindow::CanClose() {
    if (detached_) return true;
    syncTexts();
    model_->closing();
    return true;
}

void ResultsEditorWindow::raceClosing() {
    if (detached_) return;
    refresh_.Stop();
    closeCellEditor();
    model_->closing();
    if (event_.editorWindow() == GetParent()) event_.setEditorWindow(nullptr);
    detached_ = true;
    Hide();
}

bool ResultsEditorWindow::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

// ---- Painting ----

void ResultsEditorWindow::placeControls() {
    const wxSize size = GetClientSize();
    const int bar = ch_ * 3 / 2;
    const int sb = cw_ * 5 / 2;
    scroll_->SetSize(size.x - sb, 0, sb, std::max(size.y - bar, 1));
    // Eight cells, or wider when the box's own margins would cut a count of six digits. The
    // band is as high as the count box needs, and stands on the key bar: no control covers
    // the keys, and the rows end above it (paintGrid).
    const wxSize count = count_->GetSizeFromTextSize(count_->GetTextExtent("000000"));
    const int box = std::max(bar, count.y);
    const int y = size.y - bar - box;
    bandTop_ = y;
    bandHeight_ = box;
    commandLine_->SetSize(1, y, 23 * cw_, box);
    int x = 1 + 23 * cw_ + cw_;
    events_->SetSize(x, y, 15 * cw_, box);
    x += 15 * cw_ + cw_;
    go_->SetSize(x, y, bar * 3 / 2 + 2 * cw_, box);
    x += bar * 3 / 2 + 3 * cw_;
    count_->SetSize(x, y, std::max(8 * cw_, count.x), box);
}

void ResultsEditorWindow::EvSetFocus(wxFocusEvent&) {
    // Typing goes to the in-place edit box, else to the command line.
    CallAfter([this] { focusBox(); });
}

void ResultsEditorWindow::EvSize(wxSizeEvent& event) {
    placeControls();
    // A new size ends an open in-place edit.
    if (cell_) run(EditorCommand::EditCancelled);
    repaint();
    event.Skip();
}

void ResultsEditorWindow::repaint() {
    gridStale_ = true;
    Refresh();
}

void ResultsEditorWindow::Paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (detached_) return;
    paintGrid(dc);
}

void ResultsEditorWindow::paintOn(wxDC& dc) {
    gridStale_ = true;
    paintGrid(dc);
}

void ResultsEditorWindow::paintGrid(wxDC& dc) {
    ++paintings_;
    const wxSize size = GetClientSize();
    const int W = size.x, H = size.y;
    const int totalRows = static_cast<int>(static_cast<double>(H) / ch_ + 1.5);
    // The rows below the title bar, ending above the band of the command line.
    const int visible = std::max(std::min(totalRows - 5, (bandTop_ - ch_) / ch_), 1);
    const int columns = W / cw_ + 1;
    paintedRows_ = visible;
    host_->painted(columns, totalRows);
    // A paint the window did not ask for (an expose, the command line's caret) draws what the
    // last one read: the event's store is asked again only after a change or a refresh.
    // A cursor, row or mode the model moved to reads again too.
    const std::array<int, 3> place{model_->top(), model_->cursor(), model_->mode()};
    if (gridStale_ || size != paintedSize_ || !grid_ || place != grid_->place) {
        // The status lines (the notes of the last line and reload among them) and the line of
        // the places that wait for a time have the last rows to themselves, one each: no row of
        // the list is drawn under them, wherever the list is scrolled. The list keeps a row at
        // least; lines that find no room are left out, the first status lines first.
        std::vector<std::string> status = model_->statusLines();
        std::string waits = model_->waitsLine();
        const int under = static_cast<int>(status.size()) + (waits.empty() ? 0 : 1);
        const int rows = std::max(visible - under, 1);
        const int room = visible - rows;
        if (!waits.empty() && room < 1) waits.clear();
        const int statusRoom = room - (waits.empty() ? 0 : 1);
        if (static_cast<int>(status.size()) > statusRoom)
            status.erase(status.begin(), status.end() - std::max(statusRoom, 0));
        model_->setVisibleRows(rows);
        grid_ = PaintedGrid{model_->layout(columns),
                            model_->rows(model_->top(), rows, columns),
                            std::move(status),
                            {std::max(model_->cursor(), 0), model_->scrollMaximum() + 1, model_->pageStep()},
                            {model_->top(), model_->cursor(), model_->mode()},
                            model_->newBelowMark(),
                            std::move(waits)};
        gridStale_ = false;
    }
    const int gridRows = static_cast<int>(grid_->rows.size());
    paintedSize_ = size;

    const wxColour background = tableColour(Settings.resultsBgColor);
    const wxColour text = tableColour(Settings.resultsFontColor);
    dc.SetFont(font_);
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetPen(wxPen(background));
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(0, 0, W, H);

    // The title bar.
    const EditorLayout& layout = grid_->layout;
    dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.DrawRectangle(0, 0, W, ch_);
    dc.SetPen(*wxWHITE_PEN);
    for (const auto& [column, title] : layout.titles) {
        const wxString t = WxUiHost::toWx(title);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(t, column * cw_ + 1, 1);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(t, column * cw_, 0);
        if (column > 0) dc.DrawLine(column * cw_ - cw_ / 2, 2, column * cw_ - cw_ / 2, ch_ - 2);
    }

    // The visible rows only, each cell drawn once at its own column: plain, or highlighted
    // with the colours swapped.
    const std::vector<EditorRow>& rows = grid_->rows;
    const wxBrush highlightBrush(text);
    const wxPen highlightPen(text);
    auto cell = [&](int column, int y, const std::string& s, bool highlighted) {
        if (s.empty() || column < 0) return;
        if (highlighted) {
            dc.SetBrush(highlightBrush);
            dc.SetPen(highlightPen);
            dc.DrawRectangle(column * cw_, y, static_cast<int>(s.size()) * cw_, ch_);
        }
        dc.SetTextForeground(highlighted ? background : text);
        dc.DrawText(cellText(s), column * cw_, y);
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const EditorRow& row = rows[r];
        const int y = static_cast<int>(r + 1) * ch_;
        cell(0, y, row.placeText, row.placeHighlight);
        cell(layout.bibColumn, y, row.bibText, row.bibHighlight);
        cell(layout.timeColumn, y, row.timeText, row.timeHighlight);
        if (layout.showSelectColumn) cell(layout.selectColumn, y, row.selectText, row.selectHighlight);
        cell(layout.fieldsColumn, y, row.fieldsText, row.fieldsHighlight);
    }

    // Under the list, each in a row of its own: the waiting places' line, then the status lines
    // at column 40 (further left where a line would run past the scroll bar).
    dc.SetTextForeground(text);
    int y = (gridRows + 1) * ch_;
    if (!grid_->waits.empty()) {
        dc.DrawText(WxUiHost::toWx(grid_->waits), cw_, y);
        y += ch_;
    }
    for (const std::string& line : grid_->status) {
        const wxString shown = WxUiHost::toWx(line);
        const int room = W - cw_ * 5 / 2 - dc.GetTextExtent(shown).x;
        dc.DrawText(shown, std::max(std::min(40 * cw_, room), cw_), y);
        y += ch_;
    }

    // The key bar.
    const int sb = cw_ * 5 / 2;
    const int bar = ch_ * 3 / 2;
    dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
    dc.SetPen(wxPen(wxColour(192, 192, 192)));
    dc.DrawRectangle(0, H - bar, W - sb, bar);
    dc.SetFont(keyBarFont_);
    dc.SetTextForeground(*wxBLACK);
    const wxString keys = ResultsEditorModel::keyBarText();
    if (keyBarExtent_.x == 0) keyBarExtent_ = dc.GetTextExtent(keys);
    dc.DrawText(keys, W / 2 - keyBarExtent_.x / 2, H - bar + (bar - keyBarExtent_.y) / 2);
    dc.SetFont(font_);

    // The reads that arrived below the rows shown: beside the count box, clear of the rows.
    if (!grid_->newBelow.empty()) {
        dc.SetTextForeground(text);
        const int x = count_->GetRect().GetRight() + cw_;
        dc.DrawText(WxUiHost::toWx(grid_->newBelow), x, bandTop_ + (bandHeight_ - ch_) / 2);
    }

    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, W, H);

    if (layout.countText != countShown_) {
        countShown_ = layout.countText;
        count_->ChangeValue(WxUiHost::toWx(countShown_));
    }
    // The bar is set only when it changes: setting it costs more than the rest of the painting.
    const std::array<int, 3>& shown = grid_->scroll;
    if (shown != scrollShown_) {
        scrollShown_ = shown;
        scroll_->SetScrollbar(shown[0], 1, shown[1], shown[2]);
    }
}

// ---- Keys, commands and what they ask for ----

void ResultsEditorWindow::syncTexts() {
    model_->setCommandLineText(WxUiHost::fromWx(commandLine_->GetValue()));
    if (cell_) model_->setInPlaceText(WxUiHost::fromWx(cell_->GetValue()));
}

void ResultsEditorWindow::run(EditorCommand command, int argument) {
    syncTexts();
    apply(model_->command(command, argument));
}

void ResultsEditorWindow::EvCharHook(wxKeyEvent& event) {
    const EditorKeyPress key = editorKey(event);
    if (key.key == EditorKey::None) {
        event.Skip();
        return;
    }
    syncTexts();
    std::optional<EditorAction> action = model_->key(key);
    if (!action) {
        event.Skip();
        return;
    }
    apply(*action);
}

void ResultsEditorWindow::EvChar(wxKeyEvent& event) {
    // Typed while the grid itself held the focus, before EvSetFocus handed it on: the box
    // takes the focus now, and the character.
    focusBox();
    if (wxWindow* box = typingBox()) passCharOn(event, *box);
    else event.Skip();
}

void ResultsEditorWindow::CmMenu(wxCommandEvent& event) {
    switch (event.GetId()) {
    case RE_RETURN: run(EditorCommand::Return); return;
    case RE_UP: run(EditorCommand::Up); return;
    case RE_DOWN: run(EditorCommand::Down); return;
    case RE_EDIT_CANCELLED:
        // From the command line's Enter only while an in-place edit is open.
        if (event.GetEventObject() == commandLine_ && !cell_) return;
        run(EditorCommand::EditCancelled);
        return;
    default: break;
    }
    const MenuCommand* m = menuCommand(event.GetId());
    if (!m || !host_->allows(m->id)) return;
    // The one chip-read mode the device rows follow, also set by the main window's Chip options.
    if (m->command == EditorCommand::ChipMode) chipReadMode = m->argument;
    run(m->command, m->argument);
}

void ResultsEditorWindow::CmGo(wxCommandEvent&) {
    const int chosen = events_->GetSelection();
    if (chosen == wxNOT_FOUND) return;
    run(EditorCommand::GotoEvent, chosen + 1);
}

void ResultsEditorWindow::CeMenu(wxUpdateUIEvent& ce) {
    const int id = ce.GetId();
    ResultsEditorDevice* device = model_->device();
    for (const DeviceItem& d : kDeviceItems) {
        if (d.id != id) continue;
        const bool bound = device && device->kind() == d.kind;
        ce.Enable(bound);
        if (d.mode >= 0) ce.Check(bound && device->deviceMode() == d.mode);
        return;
    }
    // Ids of the table's ranges that name no command stay grey, and those the user may not run.
    ce.Enable(menuCommand(id) != nullptr && host_->allows(id));
    // A program that reloads one event at a time says so on the item, grey.
    if (id == RE_LOAD_ALL_EVENTS && !model_->profile().loadsAllEvents) {
        ce.Enable(false);
        ce.SetText(kLoadAllEventsElsewhereLabel);
    }
    switch (id) {
    case RE_SELECT_TIMING: ce.Check(event_.selectTiming()); break;
    case RE_MERGE_MODE: ce.Check(Settings.mergeMode); break;
    case RE_NOT_FOUND_ADDED: ce.Check(Settings.notFoundAdded); break;
    case RE_AUTO_REFRESH: ce.Check(Settings.autoRefresh); break;
    case RE_DEBUG_MODE: ce.Check(model_->debugMode()); break;
    case CM_CHIP_AUTO_LOAD: ce.Check(Settings.championChipAutoLoad); break;
    case CM_CHIP_TO_RESULTS: ce.Check(chipReadMode == 0); break;
    case CM_CHIP_INSERT_MANUAL_SAVE: ce.Check(chipReadMode == 3); break;
    case CM_CHIP_INSERT_AUTO_SAVE: ce.Check(chipReadMode == 4); break;
    case CM_CHIP_TO_KEYBOARD: ce.Check(chipReadMode == 5); break;
    case CM_CHIP_TO_KEYBOARD_AND_RESULTS: ce.Check(false); break;
    default: break;
    }
}

void ResultsEditorWindow::CePrint(wxUpdateUIEvent& ce) { ce.Enable(false); }

void ResultsEditorWindow::apply(const EditorAction& action) {
    if (action.commandLine) commandLine_->ChangeValue(WxUiHost::toWx(*action.commandLine));
    if (action.closeInPlaceEdit) closeCellEditor();
    if (action.openInPlaceEdit) openCellEditor();
    if (action.clearDebugWindow && serialDebugWindow) serialDebugWindow->clear();
    if (action.debugWindow) {
        if (*action.debugWindow && !serialDebugWindow) {
            serialDebugWindow = new SerialDebug(this);
            serialDebugWindow->Show();
        } else if (!*action.debugWindow && serialDebugWindow) {
            serialDebugWindow->Destroy();
            serialDebugWindow = nullptr;
        }
    }
    if (action.beep) wxBell();
    if (action.siren) playSound("siren.wav", 1);
    // Through the program's race windows: a workstation prints the server's template, and sends no mail.
    if (action.instantPrint) raceWindows().instantPrint("INSTRES", action.instantPrint->first, action.instantPrint->second);
    if (action.helpTopic) showHelpTopic(action.helpTopic);
    if (action.openEntry) host_->openEntry(*action.openEntry);
    if (action.listings) host_->listings();
    if (action.results) host_->results();
    if (action.close) {
        // The frame goes; the other event opens once it is gone.
        if (action.openEvent > 0) host_->openResultsLater(model_->cascadeIndex(), action.openEvent);
        if (wxWindow* frame = GetParent()) frame->Close();
        return;
    }
    showMode();
    if (action.repaint) repaint();
    focusBox();
}

wxWindow* ResultsEditorWindow::typingBox() const { return cell_ ? static_cast<wxWindow*>(cell_) : commandLine_; }

void ResultsEditorWindow::focusBox() {
    wxWindow* box = typingBox();
    // Taking the focus again selects the box's whole text, and the next key typed would
    // replace what the timer typed before it.
    if (box && wxWindow::FindFocus() != box) box->SetFocus();
}

void ResultsEditorWindow::openCellEditor() {
    closeCellEditor();
    const EditorInPlaceEdit& edit = model_->inPlaceEdit();
    if (!edit.open) return;
    const int height = edit.tall ? ch_ * 3 / 2 : ch_;
    cell_ = new CellEditor(this, WxUiHost::toWx(edit.text), wxPoint(edit.column * cw_, edit.screenRow * ch_),
                           wxSize(edit.widthCells * cw_, height), edit.textLimit);
    cell_->SetFont(font_);
    cell_->SetInsertionPointEnd();
    cell_->SetFocus();
    repaint();
}

void ResultsEditorWindow::closeCellEditor() {
    if (!cell_) return;
    cell_->close();
    cell_ = nullptr;
}

// ---- Mouse, scroll bar, timer ----

int ResultsEditorWindow::cellColumn(int x) const { return x / cw_; }
int ResultsEditorWindow::cellRow(int y) const { return y / ch_; }

void ResultsEditorWindow::EvLButtonDown(wxMouseEvent& event) {
    syncTexts();
    apply(model_->leftClick(cellRow(event.GetY()), cellColumn(event.GetX())));
    event.Skip();
}

void ResultsEditorWindow::EvLButtonDblClk(wxMouseEvent& event) {
    syncTexts();
    apply(model_->doubleClick(cellRow(event.GetY()), cellColumn(event.GetX())));
}

void ResultsEditorWindow::EvRButtonDown(wxMouseEvent& event) {
    syncTexts();
    const EditorPopup popup = model_->rightClick(cellRow(event.GetY()), cellColumn(event.GetX()));
    wxMenu menu;
    switch (popup) {
    case EditorPopup::None: return;
    case EditorPopup::Bibs:
        menu.Append(RE_POPUP_EDIT, "&Edit bib");
        menu.Append(RE_POPUP_INSERT, "&Insert bib");
        menu.Append(RE_POPUP_DELETE, "&Delete bib");
        menu.Append(RE_EDIT_ENTRY, "Edit Entry");
        break;
    case EditorPopup::Times:
        menu.Append(RE_POPUP_EDIT, "&Edit time");
        menu.Append(RE_POPUP_INSERT, "&Insert time");
        menu.Append(RE_POPUP_DELETE, "&Delete time");
        break;
    case EditorPopup::Both:
        menu.Append(RE_POPUP_EDIT, "Edit bib and time");
        menu.Append(RE_POPUP_INSERT, "&Insert bib and time");
        menu.Append(RE_POPUP_DELETE, "&Delete bib and time");
        break;
    }
    PopupMenu(&menu, event.GetPosition());
}

void ResultsEditorWindow::EvMouseWheel(wxMouseEvent& event) {
    if (event.GetWheelRotation() == 0) return;
    syncTexts();
    apply(model_->wheel(event.GetWheelRotation() > 0));
}

void ResultsEditorWindow::EvScroll(wxScrollEvent& event) {
    syncTexts();
    apply(model_->scrollTo(event.GetPosition()));
}

void ResultsEditorWindow::EvTimer(wxTimerEvent&) {
    // Nothing while a cell is edited or a box of the program waits for its answer.
    if (cell_ || host_->refreshHeld()) return;
    const bool changed = model_->refreshTick();
    if (model_->countsLost()) {
        refresh_.Stop();
        host_->countsLost();
        if (wxWindow* frame = GetParent()) frame->Close();
        return;
    }
    if (changed) repaint();
}

// ---- File dialogs ----

std::optional<std::string> ResultsEditorWindow::chooseFile(EditorFileKind kind, bool save, const std::string& initial) {
    const char* titles[] = {"Numbers file", "Times file", "Numbers and times file"};
    wxFileDialog dialog(this, titles[static_cast<int>(kind)], WxUiHost::toWx(raceFolder), WxUiHost::toWx(initial),
                        "All files (*.*)|*",
                        save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return WxUiHost::fromWx(dialog.GetPath());
}

std::optional<std::vector<std::string>> ResultsEditorWindow::chooseChipFiles(const std::string& initial) {
    wxFileDialog dialog(this, "Chip files", WxUiHost::toWx(raceFolder), WxUiHost::toWx(initial), "All files (*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    wxArrayString paths;
    dialog.GetPaths(paths);
    std::vector<std::string> files;
    for (const wxString& p : paths) files.push_back(WxUiHost::fromWx(p));
    return files;
}

// clang-format off
wxBEGIN_EVENT_TABLE(ResultsEditorWindow, wxWindow)
    EVT_PAINT(ResultsEditorWindow::Paint)
    EVT_SIZE(ResultsEditorWindow::EvSize)
    EVT_SET_FOCUS(ResultsEditorWindow::EvSetFocus)
    EVT_CHAR_HOOK(ResultsEditorWindow::EvCharHook)
    EVT_CHAR(ResultsEditorWindow::EvChar)
    EVT_LEFT_DOWN(ResultsEditorWindow::EvLButtonDown)
    EVT_LEFT_DCLICK(ResultsEditorWindow::EvLButtonDblClk)
    EVT_RIGHT_DOWN(ResultsEditorWindow::EvRButtonDown)
    EVT_MOUSEWHEEL(ResultsEditorWindow::EvMouseWheel)
    EVT_TIMER(kRefreshTimer, ResultsEditorWindow::EvTimer)
    EVT_BUTTON(RE_GO, ResultsEditorWindow::CmGo)
    EVT_MENU(RE_RETURN, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_UP, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_DOWN, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_EDIT_CANCELLED, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_EXIT, RE_EXIT, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_POPUP_INSERT, RE_POPUP_DELETE, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_SHOW_SELECTS, RE_SHOW_FIELDS, ResultsEditorWindow::CmMenu)
    EVT_MENU(CM_RESULTS, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_IMPORT_BOTH_APPEND, RE_LOAD_BOTH, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_LOAD_NUMBERS, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_EXPORT_NUMBERS, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_EXPORT_TIMES, RE_EXPORT_BOTH, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_AMB_MODE_5, RE_AMB_MODE_3, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_AUTO_REFRESH, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_SORT_BY_TIME, RE_IMPORT_TIMES_REPLACE, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_SORT_BY_BIB, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_IMPORT_NUMBERS_APPEND, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_AUTO_ALIGN, RE_CHAMPIONCHIP_COMMAND, ResultsEditorWindow::CmMenu)
    EVT_MENU(RE_LOAD_CHIP_FILE, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(RE_CC_MODE_1, RE_CC_MODE_0, ResultsEditorWindow::CmMenu)
    EVT_MENU_RANGE(CM_CHIP_AUTO_LOAD, CM_CHIP_TO_RESULTS, ResultsEditorWindow::CmMenu)
    EVT_UPDATE_UI_RANGE(RE_AMB_MODE_5, RE_AMB_MODE_3, ResultsEditorWindow::CeMenu)
    EVT_UPDATE_UI_RANGE(RE_WT_SET_CLOCK, RE_WT_MODE_0, ResultsEditorWindow::CeMenu)
    EVT_UPDATE_UI_RANGE(RE_AUTO_ALIGN, RE_CHAMPIONCHIP_COMMAND, ResultsEditorWindow::CeMenu)
    EVT_UPDATE_UI_RANGE(RE_CC_MODE_1, RE_CC_MODE_0, ResultsEditorWindow::CeMenu)
    EVT_UPDATE_UI_RANGE(CM_CHIP_AUTO_LOAD, CM_CHIP_TO_RESULTS, ResultsEditorWindow::CeMenu)
    EVT_UPDATE_UI(RE_AUTO_REFRESH, ResultsEditorWindow::CeMenu)
    EVT_UPDATE_UI(RE_IMPORT_BOTH_REPLACE, ResultsEditorWindow::CeMenu)
    EVT_UPDATE_UI(CM_FILE_PRINT, ResultsEditorWindow::CePrint)
wxEND_EVENT_TABLE()
// clang-format on

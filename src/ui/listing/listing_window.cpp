/*
 * Shows the race's listing files as a grid of coloured cells and runs the one under the cursor to
 * the printer, preview, editor, browser or an online results system. Each paint reloads the model,
 * lays out the grid and draws from it, and mouse positions are turned back into item indexes with
 * that same layout. Menu handlers set the window's output members and the shared
 * listingRunFlags(), call runCurrent(), which passes the file to RunListing(), and then put the
 * flags back, so the run has to finish before they return. A window built on a profile hands its
 * runs to that profile instead of the local database.
 */
#include "listing/listing_comment.h"
#include "core/function_name.h"
#include "ui/listing/listing_window.h"
#include "ui/listing/video_setup_dialog.h"

#include "ui/base/workspace_state.h"
#include "core/event_log.h"
#include "core/help.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/platform_names.h"
#include "core/race_paths.h"
#include "core/race_session_interface.h"
#include "core/registry.h"
#include "core/text_files.h"
#include "core/ui_host.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_run_flags.h"
#include "listing/pellmark_sub_events.h"
#include "listing/prt_ctl.h"
#include "listing/run_listing_file.h"
#include "listing/scheduled_listings.h"
#include "platform/file_access.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"
#include "ui/base/select_list_dialog.h"
#include "ui/base/wx_ui_host.h"
#include "racedb/race_database.h"

#include <algorithm>
#include <cstdio>
#include <wx/dcbuffer.h>

// Pairs a menu id with the letter handed to the model and the menu text. CmSetColor looks the id
// up here, popupMenu builds the submenu from the table and checkMenuItems ticks by letter. A new
// colour also needs its own EVT_MENU line, or its menu item reaches no handler. The blank stands
// for the default, blue; 'x' marks a listing inactive, and runCurrent refuses to run it.
const ListingLetterCommand kListingColourCommands[11] = {
    {14844, ' ', "Blue (default)"}, {14842, 'r', "Red"},    {19024, 'g', "Green"},           {11856, 'f', "Fuchsia"},
    {19027, 't', "Teal"},           {32524, 'o', "Orange"}, {32525, 'q', "Dark Green"},      {32526, 's', "Dark Blue"},
    {32527, 'p', "Brown"},          {32528, 'm', "Black"},  {14845, 'x', "Gray (Inactive)"},
};
// Works like the colour table, with CmSetPriority as the handler. The blank means no priority, and
// checkMenuItems treats a stored '0' as that same blank.
const ListingLetterCommand kListingPriorityCommands[10] = {
    {19019, ' ', "None"},
    {13844, '1', "1"},
    {19022, '2', "2"},
    {19006, '3', "3"},
    {11851, '4', "4"},
    {11850, '5', "5"},
    {commandId(40445), '6', "6"},
    {commandId(40446), '7', "7"},
    {commandId(40447), '8', "8"},
    {commandId(40448), '9', "9"},
};

namespace {

// The window that was set up last, or null. setUp() stores it and the destructor clears it, so
// static callers reach the window without owning it.
ListingWindow* openListingWindow = nullptr;

// Shown along the bottom edge by drawTo(). The keys named here are bound in setUp(), so a changed
// key has to be changed in both places.
constexpr const char* kHelpLine =
    "Enter: Print   F2: Delete   F5: Preview   F7: to Editor   F8: to Browser   F9: Edit file";
// Leaves out F2, because CmDeleteFile refuses to delete on a workstation.
constexpr const char* kWorkstationHelpLine =
    "Enter: Print   F5: Preview   F7: to Editor   F8: to Browser   F9: Edit file";
// A relative name, so it is looked for in the current directory. The commands that set
// outputToFile remove it before they run, so that output left by an earlier run is not taken for
// the new one.
constexpr const char* kTemporaryOutput = "QVTMP$$$.TXT";

wxColour colourOf(const unsigned char rgb[3]) { return wxColour(rgb[0], rgb[1], rgb[2]); }

// A raised 3-D border: white top and left, grey bottom and right.
void draw3dBorder(wxDC& dc, const wxRect& r, int bevel) {
    // Each pass draws one ring a pixel further in, so a bevel of 2 gives a border two pixels
    // thick.
    for (int k = 0; k < bevel; ++k) {
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(r.GetLeft() + k, r.GetTop() + k, r.GetRight() - k, r.GetTop() + k);
        dc.DrawLine(r.GetLeft() + k, r.GetTop() + k, r.GetLeft() + k, r.GetBottom() - k);
        dc.SetPen(wxPen(wxColour(128, 128, 128)));
        // DrawLine leaves out its end point, so the extra pixel is what closes the bottom right
        // corner.
        dc.DrawLine(r.GetLeft() + k, r.GetBottom() - k, r.GetRight() - k + 1, r.GetBottom() - k);
        dc.DrawLine(r.GetRight() - k, r.GetTop() + k, r.GetRight() - k, r.GetBottom() - k);
    }
}

// The result of remove() is ignored: having no such file is the normal case.
void removeTemporaryOutput() { std::remove(kTemporaryOutput); }

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ListingWindow, wxWindow)
    EVT_PAINT(ListingWindow::Paint)
    EVT_CHAR(ListingWindow::EvChar)
    EVT_LEFT_DOWN(ListingWindow::EvLButtonDown)
    EVT_LEFT_DCLICK(ListingWindow::EvLButtonDblClk)
    EVT_RIGHT_DOWN(ListingWindow::EvRButtonDown)
    EVT_SIZE(ListingWindow::EvSize)
    EVT_COMMAND_SCROLL(LW_SCROLL_BAR, ListingWindow::EvHScroll)
    EVT_MENU(LW_PRINT, ListingWindow::CmPrint)
    EVT_MENU(LW_PRINT_MENU, ListingWindow::CmPrint)
    EVT_MENU(LW_ENTER, ListingWindow::CmPrint)
    EVT_MENU(LW_HELP, ListingWindow::CmHelp)
    EVT_MENU(LW_PREVIEW, ListingWindow::CmPreview)
    EVT_MENU(LW_TO_EDITOR, ListingWindow::CmToEditor)
    EVT_MENU(LW_TO_BROWSER, ListingWindow::CmToBrowser)
    EVT_MENU(LW_EDIT_FILE, ListingWindow::CmEditFile)
    EVT_MENU(LW_DELETE_FILE, ListingWindow::CmDeleteFile)
    EVT_MENU(LW_RENAME_FILE, ListingWindow::CmRenameFile)
    EVT_MENU(LW_EXIT, ListingWindow::CmExit)
    EVT_MENU(LW_RIGHT, ListingWindow::CmCursor)
    EVT_MENU(LW_LEFT, ListingWindow::CmCursor)
    EVT_MENU(LW_UP, ListingWindow::CmCursor)
    EVT_MENU(LW_DOWN, ListingWindow::CmCursor)
    EVT_MENU(LW_HOME, ListingWindow::CmCursor)
    EVT_MENU(14842, ListingWindow::CmSetColor)
    EVT_MENU(19024, ListingWindow::CmSetColor)
    EVT_MENU(19027, ListingWindow::CmSetColor)
    EVT_MENU(11856, ListingWindow::CmSetColor)
    EVT_MENU(14844, ListingWindow::CmSetColor)
    EVT_MENU(14845, ListingWindow::CmSetColor)
    EVT_MENU(32524, ListingWindow::CmSetColor)
    EVT_MENU(32525, ListingWindow::CmSetColor)
    EVT_MENU(32526, ListingWindow::CmSetColor)
    EVT_MENU(32527, ListingWindow::CmSetColor)
    EVT_MENU(32528, ListingWindow::CmSetColor)
    EVT_MENU(19019, ListingWindow::CmSetPriority)
    EVT_MENU(13844, ListingWindow::CmSetPriority)
    EVT_MENU(19022, ListingWindow::CmSetPriority)
    EVT_MENU(19006, ListingWindow::CmSetPriority)
    EVT_MENU(11851, ListingWindow::CmSetPriority)
    EVT_MENU(11850, ListingWindow::CmSetPriority)
    EVT_MENU(commandId(40445), ListingWindow::CmSetPriority)
    EVT_MENU(commandId(40446), ListingWindow::CmSetPriority)
    EVT_MENU(commandId(40447), ListingWindow::CmSetPriority)
    EVT_MENU(commandId(40448), ListingWindow::CmSetPriority)
    EVT_MENU(LW_TOGGLE_INACTIVE, ListingWindow::CmToggleInactive)
    EVT_MENU(LW_AUTO_RUN, ListingWindow::CmAutoRun)
    EVT_MENU(LW_INCREMENTAL_RUN, ListingWindow::CmIncrementalRun)
    EVT_MENU(LW_INCREMENTAL_ONLINE, ListingWindow::CmIncrementalOnline)
    EVT_MENU(LW_CUSTOM_TO_EDITOR, ListingWindow::CmCustomToEditor)
    EVT_MENU(LW_CUSTOM_TO_FILE, ListingWindow::CmCustomToFile)
    EVT_MENU(LW_TO_ONLINE, ListingWindow::CmToOnlineSystem)
    EVT_MENU(LW_PELLMARK_ONLINE, ListingWindow::CmPellmarkOnline)
    EVT_MENU(LW_EDIT_VIDEO, ListingWindow::CmEditVideoSettings)
    EVT_MENU(LW_UPLOAD_VIDEO, ListingWindow::CmUploadVideoSettings)
wxEND_EVENT_TABLE()
// clang-format on

ListingWindow::ListingWindow(wxWindow* parent, ListingsHost& workspace)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      workspace_(&workspace),
      font_(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)) {
    setUp();
}

ListingWindow::ListingWindow(wxWindow* parent, ListingWindowProfile profile)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      profile_(std::move(profile)),
      font_(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)) {
    // The source has to be in place before setUp(), which ends by loading the model from it.
    model_.setSource(profile_.source);
    setUp();
}

// Shared by both constructors. It binds the keys, fills in the three callbacks, hooks the frame's
// tabs, registers the window as the open one and loads the model last.
void ListingWindow::setUp() {
    // wxAutoBufferedPaintDC in Paint() requires this style. It also stops the system from erasing
    // the background before a paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // These keys arrive as menu commands, so a key and its menu item share one handler. Keys not
    // listed here, such as the type-ahead letters, go to EvChar.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_NORMAL, WXK_ESCAPE, LW_EXIT},    {wxACCEL_NORMAL, WXK_F1, LW_HELP},
        {wxACCEL_NORMAL, WXK_F2, LW_DELETE_FILE}, {wxACCEL_NORMAL, WXK_F5, LW_PREVIEW},
        {wxACCEL_NORMAL, WXK_F7, LW_TO_EDITOR},   {wxACCEL_NORMAL, WXK_F8, LW_TO_BROWSER},
        {wxACCEL_NORMAL, WXK_F9, LW_EDIT_FILE},   {wxACCEL_NORMAL, WXK_RIGHT, LW_RIGHT},
        {wxACCEL_NORMAL, WXK_LEFT, LW_LEFT},      {wxACCEL_NORMAL, WXK_UP, LW_UP},
        {wxACCEL_NORMAL, WXK_DOWN, LW_DOWN},      {wxACCEL_NORMAL, WXK_HOME, LW_HOME},
        {wxACCEL_NORMAL, WXK_RETURN, LW_ENTER},   {wxACCEL_CTRL, 'X', LW_TOGGLE_INACTIVE},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
    // The handlers call the menus through these callbacks. A window built on a profile is given no
    // workspace, hence the test inside each one.
    showIntervalMenu = [this] {
        if (workspace_) workspace_->ShowAutoRunMenu();
    };
    showEventMenu = [this] {
        if (workspace_) workspace_->ShowEventMenu();
    };
    // Returns the chosen position in names, or nothing when the dialog is cancelled or closed
    // without a selection. choosePellmarkResultsRace() takes the empty result as a cancel.
    chooseResultsRace = [this](const std::vector<std::string>& names) -> std::optional<int> {
        wxArrayString choices;
        for (const std::string& name : names) choices.Add(WxUiHost::toWx(name));
        SelectListDialog dialog(this, "Select event", choices);
        if (dialog.ShowModal() != wxID_OK || dialog.selection() < 0) return std::nullopt;
        return dialog.selection();
    };
    // A click on the frame's tab leaves the keyboard with the tabs; the cursor keys are this
    // window's, so it takes the keyboard back.
    if (auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent()); frame && frame->GetMDIParent()) {
        // Kept in tabs_ so that the destructor can take the handler off again.
        tabs_ = frame->GetMDIParent()->GetClientWindow();
        if (tabs_) tabs_->Bind(wxEVT_SET_FOCUS, &ListingWindow::EvTabsFocused, this);
    }
    // Kept for the local window alone; CanClose() and the destructor make the same test before
    // clearing it.
    if (!workstation()) workspaceState().listingsOpen = true;
    openListingWindow = this;
    model_.reload();
}

ListingWindow::~ListingWindow() {
    // The tabs belong to the parent frame and can outlive this window; a handler left bound would
    // then be called on a destroyed object.
    if (tabs_) tabs_->Unbind(wxEVT_SET_FOCUS, &ListingWindow::EvTabsFocused, this);
    // The comparison keeps an older window that is being destroyed from clearing the pointer to a
    // newer one.
    if (openListingWindow == this) openListingWindow = nullptr;
    if (!workstation()) workspaceState().listingsOpen = false;
    wxRect outer = GetParent() ? GetParent()->GetRect() : GetRect();
    // Stores four 32-bit edges, 16 bytes in all, taken from the surrounding frame when there is
    // one. wxRect's right and bottom are inclusive: a frame at left 10 with width 300 is stored
    // with right 309, so a reader has to add 1 to get the width back.
    int32_t rect[4] = {outer.GetLeft(), outer.GetTop(), outer.GetRight(), outer.GetBottom()};
    if (openRegKey()) {
        writeRegBinary("Listings Attr", rect, sizeof rect);
        closeRegKey();
    }
}

// May be null, so callers have to test the result.
ListingWindow* ListingWindow::openWindow() { return openListingWindow; }

void ListingWindow::refreshListingWindow() {
    // Drives the flashing of scheduled entries: every paint raises paintCount_, and drawTo()
    // flashes them on odd counts. With nothing scheduled there is nothing to flash and no repaint
    // is asked for.
    if (openListingWindow && !scheduledListings().empty()) openListingWindow->Refresh();
}

bool ListingWindow::CanClose() {
    // Cleared here already, ahead of the destructor, which clears it again for a window destroyed
    // without this call.
    if (!workstation()) workspaceState().listingsOpen = false;
    return true;
}

// Answers from the event table itself, so a command added there is covered without a second list
// to maintain.
bool ListingWindow::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

// ---- Painting ----

void ListingWindow::measure(wxDC& dc) {
    // The font has to be set before the extent is taken, and the text drawn later in the same
    // paint uses it too.
    dc.SetFont(font_);
    wxSize cell = dc.GetTextExtent("M");
    // A font the display has not measured yet can give a nonsense extent: keep to sane cells.
    charWidth_ = std::clamp(cell.GetWidth(), 1, 200);
    // The lower limit of 1 matters as much as the upper one, because drawTo() divides by the cell
    // width and the line height.
    textHeight_ = std::clamp(cell.GetHeight(), 1, 200);
    // The 3 extra pixels leave room for the border that is drawn inside each cell.
    lineHeight_ = textHeight_ + 3;
}

// The inverse of hitTest(). It gives an empty rectangle before the first layout, for an index
// outside the list and for a column scrolled off to the left. With cellWidth 20, charWidth_ 8,
// lineHeight_ 19 and firstColumn_ 1, an item in row 3 of column 2 gets its left edge at 1 * 160 +
// 4 = 164 and its top at 3 * 19 + 2 = 59.
wxRect ListingWindow::cellRect(int index) const {
    if (grid_.rowsPerColumn <= 0 || index < 0 || index >= static_cast<int>(model_.items().size())) return {};
    int row = model_.rowOf(index, grid_.rowsPerColumn);
    int column = model_.columnOf(index, grid_.rowsPerColumn) - firstColumn_;
    if (column < 0) return {};
    return wxRect(column * grid_.cellWidth * charWidth_ + 4, row * lineHeight_ + 2, grid_.cellWidth * charWidth_,
                  lineHeight_);
}

// The order matters: measure the font, reload the list, compute the grid, settle the scroll bar,
// and only then draw. cellRect() and hitTest() read the sizes left behind here.
void ListingWindow::drawTo(wxDC& dc) {
    ++paintCount_;
    measure(dc);
    const wxSize client = GetClientSize();
    // Reserves two and a half text lines at the bottom for the message box and the help line. With
    // a client height of 400 and a text height of 16, the top is 401 - 40 = 361 and the box is 24
    // pixels high; at a line height of 19, that leaves 361 / 19 = 19 rows for the grid.
    const int messageTop = client.GetHeight() + 1 - static_cast<int>(2.5 * textHeight_);
    const wxRect messageBox(0, messageTop, client.GetWidth(), static_cast<int>(1.5 * textHeight_));
    // Since each paint reloads the list, pointers to items should not be kept across a repaint.
    model_.reload(model_.multiSelect);
    grid_ = model_.grid(std::max(messageTop / lineHeight_, 1), client.GetWidth() / charWidth_);
    // The bar is created when the grid first needs it and dropped when it no longer does. It sits
    // directly under the last row.
    if (grid_.scrollBar && !scrollBar_) {
        scrollBar_ = new wxScrollBar(this, LW_SCROLL_BAR, wxPoint(0, grid_.rowsPerColumn * lineHeight_ + 2),
                                     wxSize(client.GetWidth(), lineHeight_));
        // With a thumb of 1, the highest position is the range minus 1. If 7 columns are needed
        // and 4 are visible, the range is 4 and the positions run from 0 to 3; at 3, the last
        // column is in view.
        scrollBar_->SetScrollbar(firstColumn_, 1, grid_.columnsNeeded - grid_.columnsVisible + 1, 1);
    } else if (!grid_.scrollBar && scrollBar_) {
        scrollBar_->Destroy();
        scrollBar_ = nullptr;
        // Without the reset, the first columns would stay scrolled off with no bar to bring them
        // back.
        firstColumn_ = 0;
    }

    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
    dc.DrawRectangle(0, 0, client.GetWidth(), std::max(messageTop, 0));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(messageBox);

    const auto& items = model_.items();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (items.empty()) {
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText("You have no listing files (*.lst).", messageBox.GetLeft() + 2, messageBox.GetTop() + 2);
    }
    // Follows the paint count rather than a clock, so a paint for another reason also switches the
    // flashing cells.
    const bool odd = paintCount_ % 2 == 1;
    // Starts at the first item of the first visible column: with 19 rows and firstColumn_ 2, that
    // is item 38.
    for (int i = firstColumn_ * grid_.rowsPerColumn; i < static_cast<int>(items.size()); ++i) {
        wxRect cell = cellRect(i);
        if (cell.IsEmpty() || cell.GetLeft() > client.GetWidth()) continue;
        // The schedule is looked up by file name, not by position, so a reload that reorders the
        // list does not move the flashing to another listing.
        const bool flashing = scheduledListings().scheduled(items[static_cast<size_t>(i)].getFileName()) && odd;
        ListingColours colours = model_.cellColours(i, flashing);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colourOf(colours.background)));
        dc.DrawRectangle(cell);
        draw3dBorder(dc, cell, 2);
        dc.SetTextForeground(colourOf(colours.text));
        dc.DrawText(WxUiHost::toWx(items[static_cast<size_t>(i)].getName()), cell.GetLeft() + 3, cell.GetTop() + 1);
    }
    if (!items.empty()) {
        // A message set by showProgress() takes precedence; otherwise the box shows the comment of
        // the current listing. With no current item, the text is message_ as it stands.
        const std::string text =
            message_.empty() && model_.current() ? model_.comment(model_.current()->getFileName()) : message_;
        dc.SetTextForeground(*wxBLACK);
        // As much of it as the box holds, which is the window's width.
        wxDCClipper inBox(dc, messageBox);
        dc.DrawText(WxUiHost::toWx(text), messageBox.GetLeft() + 2, messageBox.GetTop() + 2);
    }
    const wxRect help(0, messageBox.GetBottom() - 1, client.GetWidth(), textHeight_);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
    dc.DrawRectangle(help);
    dc.SetTextForeground(*wxBLACK);
    const char* helpLine = workstation() ? kWorkstationHelpLine : kHelpLine;
    wxSize helpSize = dc.GetTextExtent(helpLine);
    dc.DrawText(helpLine, (client.GetWidth() - helpSize.GetWidth()) / 2, help.GetTop());
    // From here on the sizes are valid, and showProgress() may ask for a repaint.
    painted_ = true;
}

void ListingWindow::Paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    drawTo(dc);
}

// Does nothing before the first paint. Update() paints at once instead of waiting for the event
// loop, which does not get its turn while a listing runs on this thread.
void ListingWindow::showProgress(const std::string& text) {
    if (!painted_) return;
    message_ = text;
    Refresh();
    Update();
}

// ---- Mouse and keys ----

int ListingWindow::hitTest(const wxPoint& point) const {
    // The lower limits of 1 here and below prevent a division by zero when a click comes before
    // the first layout. The index can lie past the last item, so it must not be used on the list
    // unchecked.
    const int cellPixels = std::max(grid_.cellWidth * charWidth_, 1);
    int column = (point.x - 2) / cellPixels;
    int row = point.y / std::max(lineHeight_, 1);
    return row + (column + firstColumn_) * std::max(grid_.rowsPerColumn, 1);
}

void ListingWindow::EvLButtonDown(wxMouseEvent& event) {
    SetFocus();
    model_.click(hitTest(event.GetPosition()), event.ControlDown(), event.ShiftDown());
    // An empty message lets the next paint show the comment of the listing just clicked.
    message_.clear();
    if (!workstation()) ui::uiHost().setPaneText(ui::StatusPane::Status, "Waiting for connection from client");
    Refresh();
}

void ListingWindow::EvLButtonDblClk(wxMouseEvent& event) {
    // Ends multi-selection first and ignores Ctrl and Shift, so the run is for the clicked
    // listing.
    model_.multiSelect = false;
    model_.click(hitTest(event.GetPosition()), false, false);
    runCurrent();
}

void ListingWindow::EvRButtonDown(wxMouseEvent& event) {
    int index = hitTest(event.GetPosition());
    // During multi-selection the cursor is moved without a click. Either way this comes before the
    // menu is built, because checkMenuItems() takes its ticks from the current item.
    if (model_.multiSelect) model_.moveTo(index);
    else model_.click(index, false, false);
    Refresh();
    // PopupMenu() does not take ownership of the menu, so it is held here and freed once the
    // pop-up has closed.
    std::unique_ptr<wxMenu> menu(workstation() ? workstationPopupMenu() : popupMenu(currentOnlinePlatform()));
    checkMenuItems(*menu);
    PopupMenu(menu.get(), event.GetPosition());
}

void ListingWindow::EvChar(wxKeyEvent& event) {
    // Prefers the character typed and falls back on the key code for keys that produce none.
    int key = event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode();
    if (model_.items().empty()) return;
    if (key == WXK_ESCAPE) {
        GetParent()->Close();
        return;
    }
    // The test against 128 comes first because std::isalnum is defined only for unsigned char
    // values and EOF; a larger Unicode value must not reach it.
    if (key < 128 && (std::isalnum(key) || key == '@')) {
        model_.multiSelect = false;
        if (model_.typeAhead(static_cast<char>(key))) {
            message_.clear();
            Refresh();
        }
        return;
    }
    // Passes on the keys not used here, so that default handling still sees them.
    event.Skip();
}

void ListingWindow::EvSize(wxSizeEvent& event) {
    if (scrollBar_) {
        // The bar was made for the old width and position. The repaint requested below creates a
        // new one if the grid still needs it.
        scrollBar_->Destroy();
        scrollBar_ = nullptr;
    }
    Refresh();
    event.Skip();
}

void ListingWindow::EvTabsFocused(wxFocusEvent& event) {
    event.Skip();
    // Once the click is through: only when this window's frame is the one in front.
    CallAfter([this] {
        // Checked again at this later moment, since the click may have brought another child frame
        // to the front, and that one should keep the keyboard.
        auto* frame = dynamic_cast<wxMDIChildFrame*>(GetParent());
        if (frame && frame->GetMDIParent() && frame->GetMDIParent()->GetActiveChild() == frame) SetFocus();
    });
}

void ListingWindow::EvHScroll(wxScrollEvent& event) {
    // A scroll position is a column number, not a pixel offset.
    firstColumn_ = event.GetPosition();
    Refresh();
}

void ListingWindow::CmCursor(wxCommandEvent& event) {
    // Left and right move by a whole column: with 19 rows, going right from item 5 leads to item
    // 24.
    const int rows = std::max(grid_.rowsPerColumn, 1);
    int to = model_.cursor();
    switch (event.GetId()) {
    case LW_UP: --to; break;
    case LW_DOWN: ++to; break;
    case LW_LEFT: to -= rows; break;
    case LW_RIGHT: to += rows; break;
    case LW_HOME: to = 0; break;
    default: break;
    }
    model_.multiSelect = false;
    // Whether the target is acceptable is the model's decision; when it reports no move, the
    // message stays and nothing is repainted.
    if (model_.moveTo(to)) {
        message_.clear();
        Refresh();
    }
}

void ListingWindow::CmExit(wxCommandEvent&) { GetParent()->Close(); }

void ListingWindow::CmHelp(wxCommandEvent&) { showHelpTopic(1088); }

// ---- Running listings ----

void ListingWindow::RunListing(const std::string& file, std::unique_ptr<PrtCtl> record) {
    if (workstation()) {
        // The output choices go along as arguments, because the callers reset the members as soon
        // as the run returns.
        if (profile_.run) profile_.run(*this, file, preview_, toEditor_, toBrowser_);
        return;
    }
    // Cuts at the first dot, so "a.b.lst" is shown as "a"; a name without a dot is shown whole.
    const std::string name = file.substr(0, file.find('.'));
    showProgress("Running: " + name);
    RecordEngine* database = raceDatabase().mainDatabase();
    if (!database) return;
    // The runner takes over the record and RunFile() works on this thread. An exception passes
    // through to runCurrent(), which reports it.
    RunListingFile runner(&LocalListingHost::instance(), database, std::move(record), file, preview_, toEditor_,
                          toBrowser_);
    runner.RunFile();
    showProgress("Done: " + name);
}

// The common path of all the run commands. It returns early when there is no current item, the
// listing is inactive or the choice of a race is cancelled.
void ListingWindow::runCurrent(bool keepSubEvents) {
    logWrite(5, QV_HERE, __LINE__, "Start of CmPrint()");
    // A plain run forgets the sub-event chosen for an earlier one. CmPellmarkOnline makes its
    // choice beforehand and passes true, through toOnlineSystem(), to keep it.
    if (!keepSubEvents) pellmarkSubEvents() = PellmarkSubEvents{};
    const ListingItem* item = model_.current();
    if (!item) return;
    if (workstation()) {
        if (std::toupper(static_cast<unsigned char>(item->getColor())) == 'X') {
            warningBox("Can not use a grayed-out listing!\nFile: %s", item->getName().c_str());
            return;
        }
        RunListing(item->getFileName(), nullptr);
        return;
    }
    RaceSession* session = raceSession();
    if (session && session->databaseLoaded()) {
        // Rereads the rules when the file's time differs from the one the session holds, so edits
        // made since take effect in this run. A time of 0 gives nothing to compare, and the loaded
        // rules stay.
        uint64_t written = getFileTime(platform::resolveExistingPath(raceFilePath("INI")));
        if (written != 0 && written != session->rulesFileTime()) session->reloadRules();
    }
    if (std::toupper(static_cast<unsigned char>(item->getColor())) == 'X') {
        infoBox("Can not use a grayed-out listing!\nFile: %s", item->getName().c_str());
        return;
    }
    // Taken as a copy because showProgress() repaints during the run, and the repaint reloads the
    // list that item points into.
    const std::string file = item->getFileName();
    // A workstation's run is the server's: its merge problems and Pellmark results race are
    // the server's matter.
    if (!workstation()) {
        // Removed before the run, so that problems recorded by an earlier one are not mistaken for
        // this one's.
        if (const std::string merge = raceFiles().pathForWriting("MergeProb.txt"); !merge.empty())
            std::remove(merge.c_str());
        // True from choosePellmarkResultsRace() means the user cancelled, which abandons the run;
        // having no races to choose from does not.
        if (isPellmarkMarkedReport(raceFiles().openForReading(file)) && choosePellmarkResultsRace()) return;
    }
    // Ending the exception here lets the calling commands go on to reset their flags. The text
    // goes through "%s" so that a percent sign in it is not read as a format.
    try {
        RunListing(file, nullptr);
    } catch (const std::exception& e) {
        warningBox("%s", e.what());
    }
    logWrite(5, QV_HERE, __LINE__, "End of CmPrint()");
}

// The three choices are members because RunListing() reads them further down. They are cleared
// afterwards so that a later plain print does not inherit them.
void ListingWindow::runWithFlags(bool preview, bool editor, bool browser) {
    preview_ = preview;
    toEditor_ = editor;
    toBrowser_ = browser;
    listingRunFlags().outputToFile = !workstation();
    removeTemporaryOutput();
    runCurrent();
    listingRunFlags().outputToFile = false;
    preview_ = toEditor_ = toBrowser_ = false;
}

void ListingWindow::CmPrint(wxCommandEvent&) { runCurrent(); }
void ListingWindow::CmPreview(wxCommandEvent&) { runWithFlags(true, false, false); }
void ListingWindow::CmToEditor(wxCommandEvent&) { runWithFlags(false, true, false); }
void ListingWindow::CmToBrowser(wxCommandEvent&) { runWithFlags(false, false, true); }

// The listing file itself goes to the program's own editor, in the listing layout.
void ListingWindow::CmEditFile(wxCommandEvent&) {
    const ListingItem* item = model_.current();
    if (!item) return;
    // The local window passes a full path in the race folder, while a profile receives the bare
    // file name.
    if (workspace_) workspace_->editListing(raceFiles().pathForWriting(item->getFileName()));
    else if (profile_.editFile) profile_.editFile(item->getFileName());
}

void ListingWindow::CmDeleteFile(wxCommandEvent&) {
    if (workstation()) {
        infoBox("Quoravel client cannot delete files");
        return;
    }
    const ListingItem* item = model_.current();
    if (!item) return;
    wxBell();
    const std::string text = "Do you want to delete file: " + raceFiles().pathForWriting(item->getFileName()) + " ?";
    // Any answer other than Yes, including closing the box, keeps the file.
    if (ui::uiHost().showMessageBox(ui::BoxKind::YesNo, "Delete file query", text) != ui::BoxAnswer::Yes) return;
    model_.deleteCurrent();
    Refresh();
}

void ListingWindow::CmRenameFile(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    const ListingItem* item = model_.current();
    if (!item) return;
    std::optional<std::string> name =
        ui::uiHost().inputLine(kProductCaption, "File name to change", item->getName(), 128);
    // A cancelled input gives no name, and the model is then left alone.
    if (name && model_.rename(*name)) Refresh();
}

void ListingWindow::CmSetColor(wxCommandEvent& event) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    for (const ListingLetterCommand& c : kListingColourCommands) {
        if (c.id == event.GetId()) model_.setColor(c.letter);
    }
    // Multi-selection ends after setColor() has run, so the model still sees the mode while it
    // applies the colour.
    model_.multiSelect = false;
    Refresh();
}

void ListingWindow::CmSetPriority(wxCommandEvent& event) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    for (const ListingLetterCommand& c : kListingPriorityCommands) {
        if (c.id == event.GetId()) model_.setSortDigit(c.letter);
    }
    model_.multiSelect = false;
    Refresh();
}

void ListingWindow::CmToggleInactive(wxCommandEvent&) {
    model_.toggleInactive();
    Refresh();
}

// ---- Scheduled runs and custom results ----

void ListingWindow::CmAutoRun(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    const ListingItem* item = model_.current();
    if (!item) return;
    // Read before the toggle, because afterwards the new entry itself would make the schedule
    // non-empty.
    const bool first = scheduledListings().empty();
    // A true result leads on to the choice of an interval; otherwise just the repaint follows.
    if (scheduledListings().toggleTimedRun(item->getFileName())) {
        workspaceState().intervalChoicePending = true;
        showIntervalMenu();
        askSubEventOfFirstEntry(first, item->getFileName());
    }
    Refresh();
}

void ListingWindow::CmIncrementalRun(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    const ListingItem* item = model_.current();
    if (!item) return;
    const bool first = scheduledListings().empty();
    if (scheduledListings().toggleIncrementalRun(item->getFileName())) {
        // Marks the choice as pending before the menu appears, so the flag is already set when an
        // event is picked.
        workspaceState().eventChoicePending = true;
        toEditor_ = false;
        showEventMenu();
        askSubEventOfFirstEntry(first, item->getFileName());
    }
    Refresh();
}

void ListingWindow::CmIncrementalOnline(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    const ListingItem* item = model_.current();
    if (!item) return;
    // The platform selected at this moment is stored with the entry. Unlike the two commands
    // above, this one asks for no sub-event.
    if (scheduledListings().toggleIncrementalOnline(item->getFileName(), currentOnlinePlatform())) {
        workspaceState().eventChoicePending = true;
        toEditor_ = false;
        showEventMenu();
    }
    Refresh();
}

void ListingWindow::CmCustomToEditor(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    ListingRunFlags& flags = listingRunFlags();
    toEditor_ = true;
    // customResults selects the custom results and outputToFile sends them to a file, which
    // toEditor_ then has opened in the editor.
    flags.customResults = flags.outputToFile = true;
    removeTemporaryOutput();
    runCurrent();
    toEditor_ = flags.customResults = flags.outputToFile = false;
}

void ListingWindow::CmCustomToFile(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    ListingRunFlags& flags = listingRunFlags();
    toEditor_ = false;
    // Uses customResultsToFile in place of customResults, and with toEditor_ off no editor is
    // asked for.
    flags.customResultsToFile = flags.outputToFile = true;
    removeTemporaryOutput();
    runCurrent();
    flags.customResultsToFile = flags.outputToFile = false;
}

void ListingWindow::CmToOnlineSystem(wxCommandEvent&) {
    if (!workstation()) toOnlineSystem(false);
}

// keepSubEvents is handed on to runCurrent(): true preserves a sub-event chosen before the call.
void ListingWindow::toOnlineSystem(bool keepSubEvents) {
    ListingRunFlags& flags = listingRunFlags();
    flags.customResults = true;
    toEditor_ = false;
    const int platform = currentOnlinePlatform();
    // A failure to store the platform is logged and does not stop the upload.
    if (!listingOutputs().storeResultsPlatform())
        logWrite(1, QV_HERE, __LINE__,
                 "Failed to persist results_platform " + getPlatformName(platform));
    if (platform != kPlatformCtLive && platform != kPlatformPellmark && platform != kPlatformRunSignUp &&
        platform != kPlatformResults && platform != kPlatformTfrrs && platform != kPlatformMyLaps) {
        infoBox("The selected online system has\nno results upload capability");
        // The flag was set above, so this early exit has to clear it, or the next plain print
        // would run as custom results.
        flags.customResults = false;
        return;
    }
    flags.outputToFile = true;
    removeTemporaryOutput();
    runCurrent(keepSubEvents);
    flags.customResults = flags.outputToFile = false;
}

// The sub-event chosen here stays for the run, which asks again only for a listing that
// names its own.
void ListingWindow::CmPellmarkOnline(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    // Cleared here because runCurrent() will be told to keep what it finds, and an older choice
    // must not slip through.
    pellmarkSubEvents() = PellmarkSubEvents{};
    const ListingItem* item = model_.current();
    if (!item) return;
    // A listing whose header carries the number marker needs no question. For the others, a
    // cancelled choice ends the command before any flag is set.
    if (!headerHasNumberMarker(raceFiles().openForReading(item->getFileName())) && choosePellmarkResultsRace()) return;
    toOnlineSystem(true);
}

// Returns true when the user cancelled, and false when a race was chosen or there was none to
// choose.
bool ListingWindow::choosePellmarkResultsRace() {
    const std::vector<PellmarkResultsRace> races = pellmarkResultsRaces(raceFolder);
    if (races.empty()) return false;
    std::vector<std::string> names;
    for (const PellmarkResultsRace& race : races) names.push_back(race.name);
    std::optional<int> chosen = chooseResultsRace(names);
    if (!chosen) return true;
    // The answer is an index into names, which was filled in the order of races, so the two lists
    // must stay in step.
    pellmarkSubEvents().choose(races, *chosen);
    return false;
}

// The first scheduled entry of a Pellmark upload listing asks for its results race; the
// answer does not stop the entry.
void ListingWindow::askSubEventOfFirstEntry(bool first, const std::string& file) {
    // The file is opened last, once the cheaper conditions hold.
    if (first && !workstation() && currentOnlinePlatform() == kPlatformPellmark &&
        hasUploadBeforeMarker(raceFiles().openForReading(file)))
        choosePellmarkResultsRace();
}

void ListingWindow::CmEditVideoSettings(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    const ListingItem* item = model_.current();
    if (!item) return;
    // The settings file is named after the listing: "Overall" gives "Overall.VideoSetUp.txt".
    // CmUploadVideoSettings builds the same name, so the two must change together.
    VideoSetupDialog dialog(this, raceFiles().pathForWriting(item->getName() + ".VideoSetUp.txt"));
    dialog.ShowModal();
}

void ListingWindow::CmUploadVideoSettings(wxCommandEvent&) {
    // Not a command of the workstation's window.
    if (workstation()) return;
    const ListingItem* item = model_.current();
    if (!item || currentOnlinePlatform() != kPlatformResults) return;
    ListingRunFlags& flags = listingRunFlags();
    // The upload travels as a custom results run with videoUpload set; the path below tells that
    // run which settings file to use.
    flags.videoUpload = flags.customResults = true;
    flags.videoSettingsPath = raceFiles().pathForWriting(item->getName() + ".VideoSetUp.txt");
    toEditor_ = false;
    flags.outputToFile = true;
    removeTemporaryOutput();
    runCurrent();
    flags.videoUpload = flags.customResults = flags.outputToFile = false;
}

// ---- The pop-up menu ----

wxMenu* ListingWindow::workstationPopupMenu() {
    auto* menu = new wxMenu;
    menu->Append(LW_PRINT, "&Print");
    menu->Append(LW_PREVIEW, "&Preview");
    menu->Append(LW_TO_EDITOR, "&Output to editor");
    menu->Append(LW_TO_BROWSER, "Output to Browser");
    menu->AppendSeparator();
    menu->Append(LW_EDIT_FILE, "&Edit file");
    return menu;
}

wxMenu* ListingWindow::popupMenu(int platform) {
    auto* menu = new wxMenu;
    menu->Append(LW_PRINT, "&Print");
    menu->Append(LW_PREVIEW, "Pre&view");
    menu->Append(LW_TO_EDITOR, "Output to Editor");
    menu->Append(LW_TO_BROWSER, "Output to Browser");
    menu->AppendCheckItem(LW_INCREMENTAL_RUN, "Incremental run");
    // Affects just the spelling of the label; the command is the same.
    const bool capital = platform == kPlatformRunSignUp || platform == kPlatformMyLaps || platform == kPlatformCtLive ||
                         platform == kPlatformPellmark;
    menu->AppendCheckItem(LW_AUTO_RUN, capital ? "Auto Run" : "Auto run");
    auto* results = new wxMenu;
    const char* title = "Custom results to ...";
    switch (platform) {
    case kPlatformCtLive:
        results->Append(LW_CUSTOM_TO_EDITOR, "&Editor");
        results->Append(LW_TO_ONLINE, "Online");
        break;
    case kPlatformPellmark:
        results->Append(LW_CUSTOM_TO_EDITOR, "&Editor");
        // Goes through CmPellmarkOnline, which settles the sub-event before the upload starts,
        // rather than straight to LW_TO_ONLINE.
        results->Append(LW_PELLMARK_ONLINE, "&Online");
        break;
    case kPlatformRunSignUp:
    case kPlatformMyLaps:
        results->Append(LW_CUSTOM_TO_EDITOR, "&Editor");
        results->Append(LW_TO_ONLINE, "&Online");
        results->AppendCheckItem(LW_INCREMENTAL_ONLINE, "Incremental online");
        break;
    case kPlatformResults:
        title = "Custom Results to ...";
        results->Append(LW_CUSTOM_TO_EDITOR, "&Editor");
        results->Append(LW_TO_ONLINE, "&Online");
        results->Append(LW_CUSTOM_TO_FILE, "File");
        results->AppendCheckItem(LW_INCREMENTAL_ONLINE, "&Incremental online");
        results->Append(LW_EDIT_VIDEO, "Edit video settings");
        results->Append(LW_UPLOAD_VIDEO, "Upload video settings");
        break;
    case kPlatformTfrrs:
        title = "TFRRS Results to.";
        results->Append(LW_CUSTOM_TO_EDITOR, "&Editor");
        results->Append(LW_TO_ONLINE, "&Online");
        break;
    default: break;
    }
    // Once appended, the submenu belongs to the menu and is freed with it. For a platform without
    // entries it was never attached, so it has to be deleted here.
    if (results->GetMenuItemCount() > 0) menu->AppendSubMenu(results, title);
    else delete results;
    menu->Append(LW_EDIT_FILE, "&Edit file");
    menu->Append(LW_RENAME_FILE, "&Rename file");
    menu->Append(LW_DELETE_FILE, "&Delete file");
    auto* colours = new wxMenu;
    // These have to be check items, since checkMenuItems() calls Check() on them.
    for (const ListingLetterCommand& c : kListingColourCommands) colours->AppendCheckItem(c.id, c.text);
    menu->AppendSubMenu(colours, "Set Color");
    auto* priorities = new wxMenu;
    for (const ListingLetterCommand& c : kListingPriorityCommands) priorities->AppendCheckItem(c.id, c.text);
    menu->AppendSubMenu(priorities, "Set Priority");
    return menu;
}

void ListingWindow::checkMenuItems(wxMenu& menu) const {
    const ListingItem* item = model_.current();
    if (!item) return;
    const ScheduledListings& s = scheduledListings();
    const std::string& file = item->getFileName();
    // FindItem() also searches submenus and gives null for an item this menu lacks, as with the
    // workstation's menu or a platform without incremental upload.
    if (wxMenuItem* m = menu.FindItem(LW_INCREMENTAL_ONLINE)) m->Check(s.hasLiveUpload(file));
    if (wxMenuItem* m = menu.FindItem(LW_INCREMENTAL_RUN)) m->Check(s.hasPartialPrint(file));
    if (wxMenuItem* m = menu.FindItem(LW_AUTO_RUN)) m->Check(s.hasTimedRun(file));
    // Compares in lower case, so a stored 'R' ticks Red; 'b' counts as the blank of the default
    // blue.
    char colour = static_cast<char>(std::tolower(static_cast<unsigned char>(item->getColor())));
    if (colour == 'b') colour = ' ';
    for (const ListingLetterCommand& c : kListingColourCommands) {
        if (wxMenuItem* m = menu.FindItem(c.id)) m->Check(c.letter == colour);
    }
    char digit = item->getSortDigit() == '0' ? ' ' : item->getSortDigit();
    for (const ListingLetterCommand& c : kListingPriorityCommands) {
        if (wxMenuItem* m = menu.FindItem(c.id)) m->Check(c.letter == digit);
    }
}

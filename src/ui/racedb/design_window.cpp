/*
 * Shows a form on a grid of character cells and lets the user rearrange it with mouse, keys, menus
 * and buttons. Menu items, buttons, accelerators, the pop-up and control characters end in
 * command(), which hands the id to the Design the window owns and repaints; clicks and drags go
 * straight to the design's layout. The Design reaches back through three callbacks set in the
 * constructor: client size, closing and the field dialog. While an element is dragged its layout
 * rectangle stays put and dragRect_ moves; the layout gets the new place on release. openDesigner
 * checks the design's lock before it builds a frame.
 */
#include "ui/racedb/design_window.h"

#include "core/app_globals.h"
#include "ui/base/workspace_state.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "ui/base/color_table.h"
#include "ui/racedb/field_windows.h"
#include "ui/racedb/screen_controls.h"
#include "ui/base/child.h"
#include "ui/base/menus.h"

#include <wx/mdi.h>

namespace {

// A LayoutRect holds edges, a wxRect a position and a size: left 10, top 20, right 50, bottom 36
// becomes 40 by 16 at (10, 20). fromWx adds the size back instead of using GetRight(), which would
// be one pixel less.
wxRect toWx(const LayoutRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
LayoutRect fromWx(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// An index outside the table takes colour 0, so a bad setting still paints.
wxColour colourOf(int index) {
    const RgbColor& c = colorTable[index >= 0 && index < colorTableSize ? index : 0];
    return wxColour(c.red, c.green, c.blue);
}

using namespace menu_items;

// The static flag lets a second designer window skip the registration, so both menus are
// registered once per run.
void registerDesignerMenus() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    MenuResource edit;
    edit.id = DesignWindow::kEditMenu;
    edit.groups[GROUP_EDIT] = {
        MenuItemDef{0,
                    "&Edit",
                    false,
                    {item(Design::CM_UNDO, "&Undo"), separator(), item(Design::CM_CUT, "Cu&t"),
                     item(Design::CM_COPY, "&Copy"), item(Design::CM_PASTE, "&Paste"), separator(),
                     item(Design::CM_CLEAR_ALL, "Clear &All"), item(Design::CM_DELETE, "&Delete")}}};
    registerMenuResource(edit);
    MenuResource popup;
    popup.id = DesignWindow::kPopupMenu;
    popup.groups[GROUP_FILE] = {
        MenuItemDef{0,
                    "&Menu design",
                    false,
                    {item(Design::CM_CUT, "Cu&t"), item(Design::CM_COPY, "&Copy"), item(Design::CM_PASTE, "&Paste"),
                     item(Design::CM_DELETE, "&Delete"), separator(), item(Design::CM_NEW_FIELD, "New &Field"),
                     item(Design::CM_NEW_LABEL, "New &Label"), item(Design::CM_PROPERTIES, "P&roperties")}}};
    registerMenuResource(popup);
}

}  // namespace

DesignWindow::DesignWindow(wxWindow* parent, std::unique_ptr<Design> design)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
               "Design screen"),
      design_(std::move(design)) {
    registerDesignerMenus();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    cell_ = design_->layout().cell;
    // The size is read when the design asks, so it follows later resizes of the window.
    design_->clientRect = [this] {
        const wxSize size = GetClientSize();
        return LayoutRect{0, 0, size.GetWidth(), size.GetHeight()};
    };
    // Destroying the frame also destroys this window and its design, and command() still asks
    // closing() after respond() returns, hence the deferral.
    design_->close = [this] {
        // The frame goes once the command that decided it is through.
        if (wxWindow* frame = GetParent()) CallAfter([frame] { frame->Destroy(); });
    };
    design_->editField = [this](FieldDef& field) { return runFieldInfo(this, field, true, nullptr); };

    // Menu items, accelerators and buttons with the same id run the same command, and the design
    // decides whether it is enabled. The id is captured by value because the loop variable is gone
    // when the handlers run.
    for (int id : design_->responseTable().ids()) {
        Bind(
            wxEVT_MENU, [this, id](wxCommandEvent&) { command(id); }, id);
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { command(id); }, id);
        Bind(
            wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& ce) { ce.Enable(design_->enabled(id)); }, id);
    }
    // Undo and Clear All stay grey. These handlers are bound after the loop's, and wxWidgets tries
    // the latest binding first, so they win if the design lists the ids too.
    for (int id : {Design::CM_UNDO, Design::CM_CLEAR_ALL})
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& ce) { ce.Enable(false); }, id);
    // Accelerators arrive as wxEVT_MENU events with these ids and so reach the handlers bound
    // above; the arrow keys move things as commands, not through onChar.
    const wxAcceleratorEntry keys[] = {
        {wxACCEL_SHIFT, WXK_DELETE, Design::CM_CUT},         {wxACCEL_CTRL, WXK_DELETE, Design::CM_CLEAR_ALL},
        {wxACCEL_CTRL, WXK_INSERT, Design::CM_COPY},         {wxACCEL_NORMAL, WXK_INSERT, Design::CM_INSERT},
        {wxACCEL_NORMAL, WXK_DELETE, Design::CM_DELETE_KEY}, {wxACCEL_ALT, WXK_BACK, Design::CM_UNDO},
        {wxACCEL_NORMAL, WXK_ESCAPE, Design::CM_BACK},       {wxACCEL_NORMAL, WXK_F10, Design::CM_DONE},
        {wxACCEL_NORMAL, WXK_F1, Design::CM_HELP},           {wxACCEL_NORMAL, WXK_RIGHT, Design::CM_RIGHT},
        {wxACCEL_NORMAL, WXK_LEFT, Design::CM_LEFT},         {wxACCEL_NORMAL, WXK_UP, Design::CM_UP},
        {wxACCEL_NORMAL, WXK_DOWN, Design::CM_DOWN},
    };
    SetAcceleratorTable(wxAcceleratorTable(WXSIZEOF(keys), keys));

    const char* texts[] = {"Esc: Back", "F1: Help", "F10: Done"};
    const int ids[] = {Design::CM_BACK, Design::CM_HELP, Design::CM_DONE};
    for (int i = 0; i < 3; ++i) buttons_[i] = new wxButton(this, ids[i], texts[i]);
    Bind(wxEVT_PAINT, &DesignWindow::onPaint, this);
    Bind(wxEVT_SIZE, &DesignWindow::onSize, this);
    Bind(wxEVT_LEFT_DOWN, &DesignWindow::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &DesignWindow::onLeftUp, this);
    Bind(wxEVT_MOTION, &DesignWindow::onMotion, this);
    Bind(wxEVT_RIGHT_DOWN, &DesignWindow::onRightDown, this);
    Bind(wxEVT_LEFT_DCLICK, &DesignWindow::onDoubleClick, this);
    Bind(wxEVT_CHAR, &DesignWindow::onChar, this);
    SetMinClientSize(wxSize((design_->layout().columns + 1) * cell_.width, design_->layout().rows * cell_.height));
}

DesignWindow::~DesignWindow() { workspaceState().designerOpen = false; }

// Once the design is closing, further commands are dropped. The second test is needed because
// respond() itself may have started the closing.
void DesignWindow::command(int id) {
    if (design_->closing()) return;
    design_->respond(id);
    if (!design_->closing()) Refresh();
}

bool DesignWindow::CanClose() { return design_->CanClose(); }

bool DesignWindow::handlesCommand(int id) const { return design_->answers(id); }

// The first two buttons take a quarter of the width and the third the rest up to the right edge:
// at 400 pixels they start at 1, 101 and 201, and the last is 199 wide.
void DesignWindow::placeButtons() {
    const wxSize size = GetClientSize();
    const int h = static_cast<int>(GetCharHeight() * 1.5);
    const int w = size.GetWidth() / 4;
    const int top = size.GetHeight() - h;
    buttons_[0]->SetSize(1, top, w, h);
    buttons_[1]->SetSize(1 + w, top, w, h);
    buttons_[2]->SetSize(1 + 2 * w, top, size.GetWidth() - (1 + 2 * w), h);
}

// The layout must be resized before its columns and rows are read. They go to the shared
// textColumns and textRows, from which openDesigner sizes the next design and its frame.
void DesignWindow::onSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    design_->layout().resize(size.GetWidth(), size.GetHeight());
    textColumns = design_->layout().columns;
    textRows = design_->layout().rows;
    placeButtons();
    Refresh();
    event.Skip();
}

// With wxBG_STYLE_PAINT the toolkit erases nothing, so the filled rectangle has to cover the whole
// client area first.
void DesignWindow::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(colourOf(Settings.enterBgColor)));
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    dc.SetPen(*wxWHITE_PEN);
    FormLayout& layout = design_->layout();
    // Grid dots mark the cell corners, shifted 3 pixels right and leaving out row 0: with cells of
    // 8 by 16, column 2 of row 1 gets its dot at (19, 16).
    for (int c = 0; c < layout.columns; ++c)
        for (int r = 1; r < layout.rows; ++r) dc.DrawPoint(c * cell_.width + 3, r * cell_.height);
    dc.SetFont(screenFont());
    // The dragged element is left out here and painted last at dragRect_, so it lies above the
    // others. A data field shows its template, a label its text, and a null text counts as empty.
    for (FieldDef* e = layout.firstElement(); e; e = e->next) {
        if (!e->layoutRect || (dragging_ && e == layout.current)) continue;
        const bool box = (e->flags & kFlagDataField) != 0;
        const std::string text = box ? e->templateText : (e->text ? e->text : "");
        paintScreenElement(dc, *e, toWx(*e->layoutRect), text, e == layout.marked, box, Settings.enterBgColor);
    }
    if (dragging_ && layout.current) {
        FieldDef& e = *layout.current;
        const bool box = (e.flags & kFlagDataField) != 0;
        paintScreenElement(dc, e, dragRect_, box ? e.templateText : (e.text ? e.text : ""), true, box,
                           Settings.enterBgColor);
    }
}

// A press moves the layout's cursor but starts no drag; that waits for the first motion, so a
// plain click never reaches dropCurrent(). The capture keeps motion and release coming when the
// pointer leaves the window.
void DesignWindow::onLeftDown(wxMouseEvent& event) {
    SetFocus();
    design_->layout().setCursor({event.GetX(), event.GetY()});
    buttonDown_ = true;
    dragging_ = false;
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void DesignWindow::onMotion(wxMouseEvent& event) {
    FormLayout& layout = design_->layout();
    if (!buttonDown_ || !layout.current || !layout.current->layoutRect) return;
    const wxRect old = dragRect_;
    if (!dragging_) {
        dragging_ = true;
        dragOrigin_ = event.GetPosition();
        layout.modified = true;
    }
    // The place is worked out afresh from the unmoved layout rectangle, so steps do not add up:
    // with the drag begun at (100, 50) and the pointer at (112, 58), it is that rectangle shifted
    // by (12, 8).
    dragRect_ = toWx(*layout.current->layoutRect);
    dragRect_.Offset(event.GetPosition() - dragOrigin_);
    // Only the element's old and new places are drawn again.
    RefreshRect(old.Union(toWx(*layout.current->layoutRect)).Inflate(1));
    RefreshRect(wxRect(dragRect_).Inflate(1));
}

// The capture is tested first because ReleaseMouse() without one is an error in wxWidgets.
// dragging_ is cleared before the final repaint, so the element is drawn at its layout place
// again, and emptying dragRect_ keeps an old place out of the next drag's redraw.
void DesignWindow::onLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
    buttonDown_ = false;
    if (!dragging_) return;
    dragging_ = false;
    if (design_->layout().current) design_->layout().dropCurrent(fromWx(dragRect_));
    dragRect_ = wxRect();
    Refresh();
}

// The cursor moves before the menu opens, so the items are enabled for the place clicked.
void DesignWindow::onRightDown(wxMouseEvent& event) {
    design_->layout().setCursor({event.GetX(), event.GetY()});
    Refresh();
    popup(event.GetPosition());
}

void DesignWindow::onDoubleClick(wxMouseEvent& event) {
    design_->layout().setCursor({event.GetX(), event.GetY()});
    Refresh();
    if (design_->layout().current) command(Design::CM_PROPERTIES);
    else popup(event.GetPosition());
}

// The selection call returns the chosen id instead of sending a menu event, so the command is run
// here; wxID_NONE means the menu was dismissed.
void DesignWindow::popup(wxPoint at) {
    std::unique_ptr<wxMenu> menu(buildPopupMenu(kPopupMenu));
    if (!menu) return;
    for (wxMenuItem* item : menu->GetMenuItems())
        if (!item->IsSeparator()) item->Enable(design_->enabled(item->GetId()));
    const int chosen = GetPopupMenuSelectionFromUser(*menu, at);
    if (chosen != wxID_NONE) command(chosen);
}

// Ctrl+C, Ctrl+V and Ctrl+X arrive as the control characters 3, 22 and 24, the letters' places in
// the alphabet.
void DesignWindow::onChar(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case 3: command(Design::CM_COPY); return;
    case 22: command(Design::CM_PASTE); return;
    case 24: command(Design::CM_CUT); return;
    default: event.Skip();
    }
}

// Also returns false, without a warning, when the main window is not an MDI parent frame.
bool openDesigner(wxWindow* mainFrame, const std::string& folder, const std::string& name) {
    auto* parent = dynamic_cast<wxMDIParentFrame*>(mainFrame);
    if (!parent) return false;
    const CellSize cell = screenCell(parent);
    auto design = std::make_unique<Design>(folder, name, cell, textColumns, textRows);
    // Tested before the child frame exists, so a refusal leaves no empty frame behind; the design
    // is freed on return.
    if (!design->lockHeld()) {
        warningBox("Another copy of Quoravel\nis accessing this database");
        return false;
    }
    auto* child = new Child(parent, "Enter/Edit Names");
    child->menuResource = DesignWindow::kEditMenu;
    // The window takes over the design and is itself destroyed with its parent frame; its
    // destructor clears the designerOpen flag set below.
    auto* window = new DesignWindow(child, std::move(design));
    child->setWorkWindow(window, window);
    child->SetClientSize((textColumns + 1) * cell.width, textRows * cell.height);
    child->Move(0, 0);
    child->Show();
    window->SetFocus();
    workspaceState().designerOpen = true;
    return true;
}

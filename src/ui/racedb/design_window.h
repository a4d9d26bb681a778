#pragma once
// The screen designer's window ("Design screen"), the work window of the child frame
// "Enter/Edit Names". It paints the form on the screen's grid of cells (labels in their
// colours, data fields as boxes showing their templates, the current element marked),
// turns clicks, drags and keys into the designer's commands and layout operations
// (racedb/design.h), and has the three buttons "Esc: Back", "F1: Help" and "F10: Done" on
// its bottom line.

#include "racedb/design.h"
#include "ui/base/work_window.h"

#include <memory>
#include <wx/wx.h>

class DesignWindow : public wxWindow, public WorkWindow {
public:
    // The Edit menu of the designer's frame and its pop-up menu.
    static constexpr int kEditMenu = 107;
    static constexpr int kPopupMenu = 104;

    DesignWindow(wxWindow* parent, std::unique_ptr<Design> design);
    ~DesignWindow() override;

    Design& design() { return *design_; }
    // Runs a command as its key, button or menu item does.
    void command(int id);

    bool CanClose() override;
    bool handlesCommand(int id) const override;

    // The rectangle the current element is being dragged to (empty while nothing is dragged).
    const wxRect& dragRect() const { return dragRect_; }

private:
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onDoubleClick(wxMouseEvent& event);
    void onChar(wxKeyEvent& event);
    void popup(wxPoint at);
    void placeButtons();

    std::unique_ptr<Design> design_;
    CellSize cell_;
    bool buttonDown_ = false;
    bool dragging_ = false;
    wxPoint dragOrigin_;
    wxRect dragRect_;
    wxButton* buttons_[3] = {nullptr, nullptr, nullptr};
};

// Opens the designer on the race folder's form in a child frame of the main window: false
// (after a warning) when another program holds the race.
bool openDesigner(wxWindow* mainFrame, const std::string& folder, const std::string& name);

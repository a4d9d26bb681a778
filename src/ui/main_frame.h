#pragma once
// QVServer's main window: an MDI frame with the seven-pane status bar and the two dockable
// tool bars "Toolbar" and "Master Toolbar" around the client area.

#include <wx/aui/aui.h>
#include <wx/mdi.h>
#include <wx/toolbar.h>
#include <wx/wx.h>

class MainFrame : public wxMDIParentFrame {
public:
    MainFrame();
    ~MainFrame() override;

    wxAuiToolBar* mainToolbar() const { return mainToolbar_; }
    wxAuiToolBar* masterToolbar() const { return masterToolbar_; }
    wxAuiManager& dockManager() { return dock_; }

    // Saves "Attr" and "Maximized" for the next start.
    void savePlacement();

private:
    void buildStatusBar();
    wxAuiToolBar* buildMainToolbar();
    wxAuiToolBar* buildMasterToolbar();
    void restorePlacement();

    wxAuiManager dock_;
    wxAuiToolBar* mainToolbar_ = nullptr;
    wxAuiToolBar* masterToolbar_ = nullptr;
};

// The seven panes, left to right, and their widths in characters.
inline constexpr int kStatusPaneWidths[7] = {3, 9, 3, 2, 3, 3, 1};

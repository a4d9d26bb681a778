#pragma once
// The workstation's status screen: what the main window shows while no work window covers it.
// On dark red, centred and shadowed: "Quoravel", "Client", the version, the "Check for updates"
// link, the picture "QVClient.png" (else "QVClient.bmp") of the program's folder (else the
// "qvclient.bmp" the race open fetched from the server) and, while no
// race of the server is open, what the workstation is doing about it (connecting, connecting
// again after a lost link) or how to connect. The main frame docks it as "status" beside the work
// windows' area ("client"); it shows that area while any work window is open and itself after
// the last, handing the keyboard focus over.

#include <string>
#include <vector>
#include <wx/aui/framemanager.h>
#include <wx/mdi.h>
#include <wx/wx.h>

class WorkspaceHost;

class ClientStatusScreen : public wxWindow {
public:
    // The host says whether the server's race is open here and what the screen says meanwhile;
    // the dock is the frame's, which holds both panes.
    ClientStatusScreen(wxMDIParentFrame* frame, WorkspaceHost& host, wxAuiManager& dock);
    ~ClientStatusScreen() override;

    // Stops before the frame goes.
    void detach();
    // Gives the keyboard focus to the client area's shown window: the screen or the work area.
    void focusClientArea();
    // Reads the picture again when it had none (the race open may have fetched it).
    void reloadLogo();
    bool hasLogo() const { return logo_.IsOk(); }
    // The texts of the screen as things stand, top to bottom.
    std::vector<std::string> texts() const;
    // The texts the last paint drew; empty before the first.
    const std::vector<std::string>& paintedTexts() const { return painted_; }
    // Where a click opens the update page.
    const wxRect& updateLink() const { return updateLink_; }

private:
    void onPaint(wxPaintEvent&);
    void onIdle(wxIdleEvent& event);
    void onWorkWindowMade(wxCommandEvent& event);
    // Shows the work area (work) or the screen, keeping the keyboard focus in the shown one.
    void showPanes(bool work);
    void onMouseMove(wxMouseEvent& event);
    void onLeftDown(wxMouseEvent& event);
    bool workWindowsOpen() const;

    wxMDIParentFrame* frame_;
    wxAuiManager& dock_;
    WorkspaceHost& host_;
    wxBitmap logo_;
    wxRect updateLink_;
    std::vector<std::string> painted_;
    bool shownRaceOpen_ = false;
};

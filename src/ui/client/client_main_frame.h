#pragma once
// QVClient's main window: an MDI frame in which the workstation (workstation.h) builds its
// menus, status bar, status screen and tool bars. Commands and enablers that no work window
// answers go to the workstation's table; its close is the workstation's.

#include "ui/client/workstation.h"

#include <memory>
#include <wx/mdi.h>

class ClientMainFrame : public wxMDIParentFrame {
public:
    explicit ClientMainFrame(ConnectStart start);
    ~ClientMainFrame() override;

    Workstation& workstation() const { return *workstation_; }
    // Starts the workstation's connect cycle and engine clock.
    void SetupWindow() { workstation_->SetupWindow(); }

protected:
    bool TryAfter(wxEvent& event) override;

private:
    std::unique_ptr<Workstation> workstation_;
};

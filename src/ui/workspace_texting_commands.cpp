// The main window's text-message commands: the gateway account kept for the senders.

#include "ui/online/active_dialog.h"
#include "ui/workspace.h"

void Workspace::CmSmsSaveLogin(wxCommandEvent&) {
    // The senders read the stored login again for each message: nothing more to do here.
    ActiveDialog dialog(this, "SMS Registration");
    dialog.Execute();
}

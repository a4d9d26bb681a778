// The main window's text-message commands: the gateway account kept for the senders.

#include "online/gui/active_dialog.h"
#include "ui/client.h"

void Client::CmSmsSaveLogin(wxCommandEvent&) {
    // The senders read the stored login again for each message: nothing more to do here.
    ActiveDialog dialog(this, "SMS Registration");
    dialog.Execute();
}

// The Active menu: the registration library's download with the stored login.

#include "core/registry.h"
#include "online/downloads/active_registration_download.h"
#include "ui/online/active_dialog.h"
#include "ui/online/record_views_closing.h"
#include "ui/workspace.h"

namespace {

constexpr const char* kCaption = "Active Registration";

struct ActiveLogin {
    std::string login;
    std::string password;
};

ActiveLogin storedActiveLogin() {
    ActiveLogin stored;
    if (openRegKey()) {
        readRegString("Active login", stored.login);
        readRegString("Active password", stored.password);
        closeRegKey();
    }
    return stored;
}

// Mode 0 stores the login only. A download without a stored login asks for one first and
// goes on with what was typed; Cancel ends the command.
void activeDownload(wxWindow* parent, int mode) {
    ActiveLogin login = storedActiveLogin();
    if (login.login.empty() || mode == 0) {
        ActiveDialog dialog(parent, kCaption);
        const int answer = dialog.Execute();
        if (mode == 0 || answer != wxID_OK) return;
        login = storedActiveLogin();
    }
    const auto kind = mode == 2 ? ActiveDownloadMode::Automatic : ActiveDownloadMode::Manual;
    (void)runActiveDownload(kind, login.login, login.password, [parent] { closeRecordViews(parent); });
}

}  // namespace

void Workspace::CmActiveSaveLogin(wxCommandEvent&) { activeDownload(this, 0); }
void Workspace::CmActiveDownloadManual(wxCommandEvent&) { activeDownload(this, 1); }
void Workspace::CmActiveDownloadAuto(wxCommandEvent&) { activeDownload(this, 2); }


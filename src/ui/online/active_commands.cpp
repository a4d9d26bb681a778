// The Active menu: the registration library's download with the stored login.

#include "core/registry.h"
#include "online/downloads/active_registration_download.h"
#include "ui/online/active_dialog.h"
#include "ui/online/record_views_closing.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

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

static void cmActiveSaveLogin(CommandSite& ws) { activeDownload(ws.window(), 0); }
static void cmActiveDownloadManual(CommandSite& ws) { activeDownload(ws.window(), 1); }
static void cmActiveDownloadAuto(CommandSite& ws) { activeDownload(ws.window(), 2); }

void addActiveCommands(CommandTable& table) {
    table.add(CM_ACTIVE_SAVE_LOGIN, cmActiveSaveLogin, whileRaceOpen);
    table.add(CM_ACTIVE_DOWNLOAD_MANUAL, cmActiveDownloadManual, whileRaceOpen);
    table.add(CM_ACTIVE_DOWNLOAD_AUTO, cmActiveDownloadAuto, whileRaceOpen);
}

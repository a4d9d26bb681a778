#include "ui/server/server_keyboard.h"

#include "timing/device_ui.h"

#include <wx/app.h>

bool typeKeyFromClient(char c) {
    if (!wxTheApp) return false;
    wxTheApp->CallAfter([c] {
        if (deviceUi().focusWindowExists()) deviceUi().typeChar(c);
    });
    return true;
}

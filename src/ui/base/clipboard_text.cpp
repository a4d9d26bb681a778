/*
 * Puts a text on the system clipboard and flushes it, so that it outlives the program.
 */
#include "ui/base/clipboard_text.h"

#include "ui/base/wx_ui_host.h"

#include <wx/clipbrd.h>

bool putOnClipboard(const std::string& text) {
    if (!wxTheClipboard->Open()) return false;
    wxTheClipboard->SetData(new wxTextDataObject(WxUiHost::toWx(text)));
    wxTheClipboard->Flush();
    wxTheClipboard->Close();
    return true;
}

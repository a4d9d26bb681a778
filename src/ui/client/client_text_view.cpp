#include "ui/client/client_text_view.h"

#include "core/event_log.h"
#include "core/text_files.h"
#include "ui/wx_ui_host.h"

ClientTextView::ClientTextView(wxMDIParentFrame* parent, const std::filesystem::path& file)
    : wxMDIChildFrame(parent, wxID_ANY, WxUiHost::toWx(file.filename().string())) {
    view_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL, wxDefaultValidator, "text");
    view_->SetFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
    std::optional<std::string> bytes = readWholeFile(file.string());
    if (!bytes) logWrite(LOG_WARNING, "ClientTextView::ClientTextView", __LINE__, "Cannot read " + file.string());
    view_->SetValue(WxUiHost::toWx(bytes.value_or(std::string())));
    view_->SetInsertionPoint(0);
}

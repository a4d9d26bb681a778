/*
 * Gathers characters under a mutex and mirrors them into a static text control, redrawing the
 * label from a fresh copy of the whole buffer.
 */
#include "ui/timing/serial_debug.h"

#include "ui/base/wx_ui_host.h"

SerialDebug* serialDebugWindow = nullptr;

SerialDebug::SerialDebug(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Serial IO Debug", wxDefaultPosition, wxDefaultSize, wxCAPTION) {
    label_ = new wxStaticText(this, IDC_TEXT, wxEmptyString, wxDefaultPosition, wxSize(430, 90));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label_, 1, wxALL | wxEXPAND, 8);
    SetSizerAndFit(sizer);
}

void SerialDebug::addChar(char c) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (text_.size() >= kMaxCharacters) return;
        text_ += c;
    }
    // The block above has released the lock, because show() takes the same non-recursive mutex
    // through text() and would deadlock.
    if (wxIsMainThread()) show();
    else CallAfter(&SerialDebug::show);
}

void SerialDebug::clear() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.clear();
    }
    show();
}

std::string SerialDebug::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

void SerialDebug::show() { label_->SetLabel(WxUiHost::toWx(text())); }

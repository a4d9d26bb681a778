/*
 * Asks the user which placeholder a column stands for and returns the choice.
 * askPlaceholderWithDialog shows the modal dialog on the UI thread, and the button handlers store
 * the outcome in the dialog before they close it. The caller gets a text for OK, an empty text
 * with ignore set for Ignore, and no value for Cancel or for ignoring all remaining fields.
 */
#include "listing/gui/column_placeholder_dialog.h"

#include "ui/wx_ui_host.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// The controls belong to the dialog, which deletes them and its sizers, so nothing is freed here.
ColumnPlaceholderDialog::ColumnPlaceholderDialog(wxWindow* parent, const std::string& heading,
                                                 const std::vector<std::string>& choices)
    : wxDialog(parent, wxID_ANY, "Column") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, WxUiHost::toWx(heading)), 0, wxALL, 8);
    auto* hint = new wxStaticText(this, wxID_ANY,
                                  "Select a placeholder for each column. For a time select [TIME], [CLOCK_TIME], or "
                                  "[CHIP_TIME]. For a place select [PLACE]. If you want notifications to go out for a "
                                  "split, select [SPLIT_TIME].");
    hint->Wrap(320);
    top->Add(hint, 0, wxLEFT | wxRIGHT, 8);
    list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(320, 200));
    for (const std::string& choice : choices) list_->Append(WxUiHost::toWx(choice));
    top->Add(list_, 1, wxALL | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IgnoreId, "Ignore"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IgnoreAllId, "Ignore all remaining fields"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    auto ok = [this](wxCommandEvent&) {
        int selected = list_->GetSelection();
        // OK without a selection gives an empty text, which still differs from the missing value
        // of a cancel.
        answer_ = selected == wxNOT_FOUND ? std::string()
                                          : WxUiHost::fromWx(list_->GetString(static_cast<unsigned>(selected)));
        EndModal(wxID_OK);
    };
    Bind(wxEVT_BUTTON, ok, wxID_OK);
    // A double click on an entry acts like OK.
    Bind(wxEVT_LISTBOX_DCLICK, ok);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            ignored_ = true;
            EndModal(IgnoreId);
        },
        IgnoreId);
    // Closes with the same code as Cancel, so the caller cannot tell the two apart.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, IgnoreAllId);
}

std::optional<std::string> askPlaceholderWithDialog(const std::string& heading, const std::vector<std::string>& choices,
                                                    bool& ignore) {
    ignore = false;
    struct Answer {
        std::optional<std::string> text;
        bool ignored = false;
    };
    // The lambda uses this function's locals by reference, so the call has to finish before they
    // go. The fallback answer reads like a cancel: no text and not ignored.
    Answer answer = WxUiHost::instance().runOnUiThread(
        [&]() -> Answer {
            ColumnPlaceholderDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, heading, choices);
            int result = dialog.ShowModal();
            // Tested before the result code, since Ignore does not end with wxID_OK and would
            // otherwise look like a cancel.
            if (dialog.ignored()) return {std::string(), true};
            if (result != wxID_OK) return {};
            return {dialog.answer(), false};
        },
        Answer{});
    ignore = answer.ignored;
    return answer.text;
}

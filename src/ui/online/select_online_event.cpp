/*
 * Builds one list text for each row, selects the starting row by the race's date and, on OK, turns
 * the list's index back into a row, which works because texts and rows keep the same order.
 */
#include "ui/online/select_online_event.h"

#include "core/dates.h"
#include "core/settings.h"
#include "ui/base/wx_ui_host.h"

#include <wx/button.h>
#include <wx/listbox.h>

namespace {

wxArrayString rowTexts(const std::vector<OnlineRaceRow>& rows) {
    wxArrayString out;
    for (const OnlineRaceRow& row : rows) out.Add(WxUiHost::toWx(row.date + ": " + row.name));
    return out;
}

}  // namespace

SelectOnlineEvent::SelectOnlineEvent(wxWindow* parent, const std::vector<OnlineRaceRow>& rows)
    : SelectListDialog(parent, "Select event", rowTexts(rows)), rows_(rows) {
    const std::string raceDate = toIsoDate(Settings.raceDate, Settings.dateFormat);
    for (size_t i = 0; i < rows.size(); ++i) {
        // ISO dates sort as text: with rows 2024-06-02 and 2024-05-01 and a race on 2024-05-20,
        // the second is selected.
        if (raceDate > rows[i].date) {
            list()->SetSelection(static_cast<int>(i));
            break;
        }
    }
    if (auto* ok = dynamic_cast<wxButton*>(FindWindow(wxID_OK))) ok->SetDefault();
    Bind(wxEVT_BUTTON, &SelectOnlineEvent::onOk, this, wxID_OK);
}

void SelectOnlineEvent::onOk(wxCommandEvent&) {
    const int row = selection();
    chosen_ = row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(row)] : nullptr;
    EndModal(wxID_OK);
}

#pragma once
// "Select event": the races (or events) of an online service as "YYYY-MM-DD: name" rows in
// list order. It starts on the first row dated before the race's own date (RACE DATE), or
// on the first row; OK answers the chosen row.

#include "online/online_race_choice.h"
#include "ui/base/select_list_dialog.h"

#include <vector>

class SelectOnlineEvent : public SelectListDialog {
public:
    // The rows must outlive the dialog's answer.
    SelectOnlineEvent(wxWindow* parent, const std::vector<OnlineRaceRow>& rows);
    // The chosen row after OK; null after Cancel or with no row chosen.
    const OnlineRaceRow* chosen() const { return chosen_; }

private:
    void onOk(wxCommandEvent&);

    const std::vector<OnlineRaceRow>& rows_;
    const OnlineRaceRow* chosen_ = nullptr;
};

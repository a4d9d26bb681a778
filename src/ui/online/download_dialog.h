#pragma once
// "Download registrations": full or incremental download of the race, and with events the
// events to download (a click toggles a row; rows in the caller's order). OK is answered by
// both download buttons; incremental() tells which one, and with events their selected
// flags follow the rows. Cancel changes nothing.

#include "online/online_event_record.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxListBox;

class DownloadDialog : public wxDialog {
public:
    enum { ID_TEXT = 1012, ID_INCREMENTAL = 102, ID_EVENTS = 1021 };

    // Without events (null) the dialog asks only full or incremental.
    DownloadDialog(wxWindow* parent, const std::string& text, std::vector<OnlineEvent>* events);
    bool incremental() const { return incremental_; }

private:
    void finish(bool incremental);

    std::vector<OnlineEvent>* events_;
    wxListBox* list_ = nullptr;
    bool incremental_ = false;
};

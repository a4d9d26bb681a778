#pragma once
// The column dialog of a results document for the online results service: which placeholder
// (or, for Pellmark, which result field) a column heading stands for. OK takes the selected
// entry, Ignore never asks for the heading again, Cancel and "Ignore all remaining fields"
// leave it to be asked in a later run.

#include <optional>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxListBox;

class ColumnPlaceholderDialog : public wxDialog {
public:
    ColumnPlaceholderDialog(wxWindow* parent, const std::string& heading, const std::vector<std::string>& choices);

    enum Button { IgnoreId = 101, IgnoreAllId = 133 };
    wxListBox* list() const { return list_; }
    // After the dialog: the selected entry (empty when none), and whether Ignore ended it.
    const std::string& answer() const { return answer_; }
    bool ignored() const { return ignored_; }

private:
    wxListBox* list_ = nullptr;
    std::string answer_;
    bool ignored_ = false;
};

// Asks on the UI thread: the placeholder, nullopt when cancelled; ignore set for Ignore.
std::optional<std::string> askPlaceholderWithDialog(const std::string& heading, const std::vector<std::string>& choices,
                                                    bool& ignore);

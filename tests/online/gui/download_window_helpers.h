#pragma once
// What the download window tests share: the field chooser as the program's wiring shows it,
// the keys answering the download dialog and the mapping question, and the wait dialog's lines.

#include "support/gui/real_keys_helpers.h"

#include "racedb/race_windows.h"
#include "ui/online/download_dialog.h"
#include "ui/base/please_wait_dialog.h"
#include "ui/racedb/selection_windows.h"

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// The field chooser as the program's wiring shows it; keeps the names asked.
class DialogFieldChooser : public RaceWindows {
public:
    ImportFieldChoice chooseImportField(const std::string& header, FieldDef* form) override {
        asked.push_back(header);
        return chooseImportFieldWithDialog(header, form);
    }
    std::vector<std::string> asked;
};

// Answers the download dialog (Full download) and the mapping question with keys once each
// holds the keyboard; mappingKeys choose the field in the question's list.
class DownloadKeys : public wxTimer {
public:
    explicit DownloadKeys(std::string mappingKeys) : mappingKeys_(std::move(mappingKeys)) { Start(100); }
    ~DownloadKeys() override { Stop(); }
    bool choseDownload = false;
    bool mapped = false;

private:
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) continue;
            const bool download = dynamic_cast<DownloadDialog*>(dialog) != nullptr;
            const bool chooser = dynamic_cast<ColumnChoiceWindow*>(dialog) != nullptr;
            if ((!download || choseDownload) && (!chooser || mapped)) continue;
            if (!download && !chooser) continue;
            if (++seen_ % 10 == 1) focusForKeys(*dialog);
            if (!holdsKeys(*dialog)) return;
            seen_ = 0;
            if (download) {
                choseDownload = true;
                pressKeys("Return");
            } else {
                mapped = true;
                auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(ColumnChoice::IDC_LIST));
                if (list) list->SetFocus();
                pressKeys(mappingKeys_);
            }
            return;
        }
    }
    std::string mappingKeys_;
    int seen_ = 0;
};

// Acts on the next download dialog once it is modal, while this lives: the command may first
// sign in behind a wait of its own.
class NextDownloadDialog : public wxTimer {
public:
    explicit NextDownloadDialog(std::function<void(DownloadDialog&)> act) : act_(std::move(act)) { Start(20); }
    ~NextDownloadDialog() override { Stop(); }

private:
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<DownloadDialog*>(w); dialog && dialog->IsModal()) {
                Stop();
                act_(*dialog);
                return;
            }
    }
    std::function<void(DownloadDialog&)> act_;
};

// The wait dialog's lines while it is up, as the user reads them.
class WaitLinesSeen : public wxTimer {
public:
    WaitLinesSeen() { Start(50); }
    ~WaitLinesSeen() override { Stop(); }
    std::string top, middle, bottom;
    std::vector<std::string> bottoms;

private:
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<PleaseWaitDialog*>(w);
            if (!dialog || !dialog->IsShown()) continue;
            top = dialog->lineText(PleaseWaitDialog::IDC_TOP).ToStdString();
            middle = dialog->lineText(PleaseWaitDialog::IDC_MIDDLE).ToStdString();
            bottom = dialog->lineText(PleaseWaitDialog::IDC_BOTTOM).ToStdString();
            if (bottoms.empty() || bottoms.back() != bottom) bottoms.push_back(bottom);
        }
    }
};

}  // namespace qvtest

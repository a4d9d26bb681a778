#include "ui/base/wx_ui_host.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/main_loop.h"
#include "core/message_boxes.h"
#include "ui/base/box_text.h"
#include "ui/base/notice_window.h"
#include "ui/base/please_wait_dialog.h"
#include "ui/base/question_window.h"
#include "ui/base/status_panes.h"
#include "ui/base/wx_text.h"

#include <future>
#include <wx/generic/msgdlgg.h>
#include <wx/textdlg.h>

using ui::BoxAnswer;
using ui::BoxKind;

namespace {

// The answer that Esc and the close button give the box: Cancel where it has one, else No,
// else OK.
BoxAnswer escapeAnswer(BoxKind kind) {
    switch (kind) {
    case BoxKind::Info:
    case BoxKind::Warning: return BoxAnswer::Ok;
    case BoxKind::YesNo:
    case BoxKind::YesNoAlert:
    case BoxKind::YesNoDefaultNo: return BoxAnswer::No;
    default: return BoxAnswer::Cancel;
    }
}

// The program's message box: the generic one (it ends on EndModal, so a program told to stop
// can close it), its text fitted to the screen before the box takes its size.
class MessageBox : public wxGenericMessageDialog {
public:
    using wxGenericMessageDialog::wxGenericMessageDialog;

private:
    // Called once the box has made its text, before it is laid out: the text is fitted there.
    void AddMessageDialogCheckBox(wxSizer*) override { fitBoxTexts(*this); }
};

// True when a modal box would hold up the main loop's tick or read path, which no person may
// hold: the text is logged and shown as a notice instead. UI thread.
bool noBoxInTheLoop(const std::string& caption, const std::string& text, const char* method, int line) {
    if (!mainLoop().ticking()) return false;
    DebugLog("Shown as a notice, not a box, in the main loop: %s", text.c_str());
    logWrite(LOG_WARNING, method, line, "Shown as a notice, not a box, in the main loop: " + text);
    WxUiHost::instance().showNotice(caption, text);
    return true;
}

}  // namespace

WxUiHost& WxUiHost::instance() {
    static WxUiHost host;
    return host;
}

void WxUiHost::setStatusBar(wxStatusBar* bar) { statusBar_ = bar; }
void WxUiHost::setOwner(wxWindow* owner) { owner_ = owner; }
void WxUiHost::setRefusing(bool refusing) { refusing_ = refusing; }
void WxUiHost::setUnattended(bool unattended) { unattended_ = unattended; }

bool WxUiHost::answerOpenBoxes() {
    refusing_ = true;
    if (openBoxes_.empty()) return false;
    const OpenBox& innermost = openBoxes_.back();
    if (innermost.dialog->IsModal()) innermost.dialog->EndModal(innermost.negative);
    return true;
}

wxString WxUiHost::toWx(const std::string& text) { return toWxText(text); }

std::string WxUiHost::fromWx(const wxString& text) { return fromWxText(text); }

BoxAnswer WxUiHost::showOnUiThread(BoxKind kind, const std::string& caption, const std::string& text) {
    // In the main loop's work the box gets the answer of Esc.
    if (noBoxInTheLoop(caption, text, QV_HERE, __LINE__)) return escapeAnswer(kind);
    long style = 0;
    switch (kind) {
    case BoxKind::Info: style = wxOK | wxICON_INFORMATION; break;
    case BoxKind::Warning: style = wxOK | wxICON_EXCLAMATION; break;
    case BoxKind::OkCancel: style = wxOK | wxCANCEL; break;
    case BoxKind::OkCancelDefaultCancel: style = wxOK | wxCANCEL | wxCANCEL_DEFAULT; break;
    case BoxKind::YesNo: style = wxYES_NO; break;
    case BoxKind::YesNoAlert: style = wxYES_NO | wxICON_EXCLAMATION; break;
    case BoxKind::YesNoDefaultNo: style = wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION; break;
    case BoxKind::YesNoCancel: style = wxYES_NO | wxCANCEL | wxICON_EXCLAMATION; break;
    case BoxKind::Siren: style = wxOK | wxCANCEL | wxICON_EXCLAMATION; break;
    case BoxKind::SirenYesNo: style = wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_EXCLAMATION; break;
    }
    MessageBox dlg(owner_, toWx(text), toWx(caption), style);
    if (kind == BoxKind::Siren) dlg.SetOKCancelLabels("&Retry", "Cancel");
    // The generic box makes its buttons as it shows and takes no Cancel default of its own:
    // that button is made the default (and focused) once the box is up.
    if (style & wxCANCEL_DEFAULT)
        dlg.Bind(wxEVT_INIT_DIALOG, [&dlg](wxInitDialogEvent& event) {
            event.Skip();
            if (auto* cancel = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_CANCEL))) {
                cancel->SetDefault();
                cancel->SetFocus();
            }
        });
    // Esc and the close button give the negative answer, whatever the default button: Cancel
    // where there is one, else No (without this a Yes/No box takes Esc for Yes).
    if (style & wxCANCEL) dlg.SetEscapeId(wxID_CANCEL);
    else if (style & wxNO) dlg.SetEscapeId(wxID_NO);
    openBoxes_.push_back({&dlg, (style & wxNO) && !(style & wxCANCEL) ? wxID_NO : wxID_CANCEL});
    const int answer = dlg.ShowModal();
    openBoxes_.pop_back();
    // While the program closes, the box under this one is answered too, now that its loop
    // is the one running.
    if (refusing_ && !openBoxes_.empty()) answerOpenBoxes();
    switch (answer) {
    case wxID_OK: return kind == BoxKind::Siren ? BoxAnswer::Retry : BoxAnswer::Ok;
    case wxID_YES: return BoxAnswer::Yes;
    case wxID_NO: return BoxAnswer::No;
    default: return BoxAnswer::Cancel;
    }
}

BoxAnswer WxUiHost::showMessageBox(BoxKind kind, const std::string& caption, const std::string& text) {
    if (unattended_) {
        DebugLog("Message box not shown while the program stops: %s", text.c_str());
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Not shown while the program stops: " + text);
        return BoxAnswer::Cancel;
    }
    DebugLog("Message box: %s", text.c_str());
    return runOnUiThread([=, this] { return showOnUiThread(kind, caption, text); }, BoxAnswer::Cancel);
}

std::optional<std::string> WxUiHost::inputLine(const std::string& title, const std::string& prompt,
                                               const std::string& initial, int maxLength) {
    if (unattended_) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "Not asked while the program stops: " + prompt);
        return std::nullopt;
    }
    return runOnUiThread(
        [=, this]() -> std::optional<std::string> {
            if (noBoxInTheLoop(title, prompt, QV_HERE, __LINE__)) return std::nullopt;
            wxTextEntryDialog dlg(owner_, toWx(prompt), toWx(title), toWx(initial));
            if (maxLength > 0) dlg.SetMaxLength(maxLength);
            fitBoxTexts(dlg);
            dlg.GetSizer()->SetSizeHints(&dlg);
            dlg.Centre();
            if (dlg.ShowModal() != wxID_OK) return std::nullopt;
            return fromWx(dlg.GetValue());
        },
        std::nullopt);
}

void WxUiHost::setPaneText(ui::StatusPane pane, const std::string& text) {
    if (!wxIsMainThread()) {
        paneTexts_.post(pane, text);
        return;
    }
    // Texts that workers posted before this one are older: they go first.
    showPostedPaneTexts();
    showPaneText(pane, text);
}

void WxUiHost::showPostedPaneTexts() {
    for (const auto& [pane, text] : paneTexts_.take()) showPaneText(pane, text);
}

void WxUiHost::showPaneText(ui::StatusPane pane, const std::string& text) {
    if (!statusBar_ || static_cast<int>(pane) >= statusBar_->GetFieldsCount()) return;
    statusBar_->SetStatusText(toWx(text), static_cast<int>(pane));
    // A pane grows while its text needs it; the general pane takes what is left.
    if (pane != ui::StatusPane::Status) fitStatusPanes(*statusBar_);
}

void WxUiHost::openWaitDialog(const std::string& title) {
    runOnUiThread(
        [=, this] {
            if (!wait_) {
                wait_ = new PleaseWaitDialog(owner_, toWx(title));
                wait_->Show();
            }
            return 0;
        },
        0);
}

void WxUiHost::setWaitLine(int line, const std::string& text) {
    runOnUiThread(
        [=, this] {
            if (wait_) {
                if (line == 0) wait_->setTopText(text);
                if (line == 1) wait_->setMiddleText(text);
                if (line == 2) wait_->setBottomText(text);
                wait_->Update();
            }
            return 0;
        },
        0);
}

void WxUiHost::closeWaitDialog() {
    runOnUiThread(
        [this] {
            if (wait_) {
                wait_->Destroy();
                wait_ = nullptr;
            }
            return 0;
        },
        0);
}

void WxUiHost::onUiThreadLater(std::function<void()> f) {
    if (wxIsMainThread()) f();
    else if (wxTheApp) wxTheApp->CallAfter(std::move(f));
}

void WxUiHost::showNotice(const std::string& caption, const std::string& text) {
    onUiThreadLater([=, this] {
        if (!notices_) notices_ = new NoticeWindow(owner_, kProductCaption);
        notices_->add(toWx(caption), toWx(text));
    });
}

NoticeWindow* WxUiHost::noticeWindow() const { return notices_.get(); }

void WxUiHost::ask(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) {
    DebugLog("Question: %s", question.text.c_str());
    onUiThreadLater([=, this] {
        if (refusing_ || !slot || slot->withdrawn()) return;
        QuestionWindow* window = nullptr;
        std::vector<QuestionWindow*> up;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* shown = dynamic_cast<QuestionWindow*>(w); shown && !shown->IsBeingDeleted()) {
                if (shown->slot() == slot) window = shown;
                else if (shown->IsShown()) up.push_back(shown);
            }
        if (!window) {
            window = new QuestionWindow(owner_, question, slot);
            // Beside the questions already up, none covering another.
            up.push_back(window);
            QuestionWindow::standApart(up);
            // It waits beside the window the user types in, which keeps the keyboard.
            if (!question.takesFocus) {
                window->ShowWithoutActivating();
                return;
            }
            window->Show();
        }
        if (!question.takesFocus) return;
        window->Raise();
        window->SetFocus();
    });
}

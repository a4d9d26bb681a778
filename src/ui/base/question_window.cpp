#include "ui/base/question_window.h"

#include "ui/base/box_text.h"
#include "ui/base/wx_text.h"

#include <wx/display.h>

#include <algorithm>

#include <vector>

using ui::BoxAnswer;
using ui::BoxKind;

namespace {

struct ButtonOf {
    int id;
    const char* label;
};

// The buttons of a question, the default one first.
std::vector<ButtonOf> buttonsOf(const ui::Question& q) {
    if (!q.choices.empty()) {
        std::vector<ButtonOf> buttons{{wxID_OK, "OK"}};
        if (!q.noButton.empty()) buttons.push_back({wxID_NO, q.noButton.c_str()});
        buttons.push_back(q.later ? ButtonOf{QuestionWindow::kLaterId, "Later"} : ButtonOf{wxID_CANCEL, "Cancel"});
        return buttons;
    }
    switch (q.kind) {
    case BoxKind::Info:
    case BoxKind::Warning: return {{wxID_OK, "OK"}};
    case BoxKind::OkCancel: return {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}};
    case BoxKind::OkCancelDefaultCancel: return {{wxID_CANCEL, "Cancel"}, {wxID_OK, "OK"}};
    case BoxKind::YesNo:
    case BoxKind::YesNoAlert: return {{wxID_YES, "&Yes"}, {wxID_NO, "&No"}};
    case BoxKind::YesNoDefaultNo: return {{wxID_NO, "&No"}, {wxID_YES, "&Yes"}};
    case BoxKind::YesNoCancel: return {{wxID_YES, "&Yes"}, {wxID_NO, "&No"}, {wxID_CANCEL, "Cancel"}};
    case BoxKind::Siren: return {{wxID_RETRY, "&Retry"}, {wxID_CANCEL, "Cancel"}};
    case BoxKind::SirenYesNo: return {{wxID_CANCEL, "Cancel"}, {wxID_YES, "&Yes"}, {wxID_NO, "&No"}};
    }
    return {{wxID_OK, "OK"}};
}

BoxAnswer answerOf(int id) {
    switch (id) {
    case wxID_OK: return BoxAnswer::Ok;
    case wxID_YES: return BoxAnswer::Yes;
    case wxID_NO: return BoxAnswer::No;
    case wxID_RETRY: return BoxAnswer::Retry;
    default: return BoxAnswer::Cancel;
    }
}

}  // namespace

QuestionWindow::QuestionWindow(wxWindow* parent, const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot)
    : wxDialog(parent, wxID_ANY, toWxText(question.caption)), slot_(std::move(slot)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The text comes in lines of its own; a line wider than the screen has room for wraps.
    text_ = new wxStaticText(this, wxID_ANY, wxString());
    text_->SetLabelText(fitBoxText(*this, toWxText(question.text)));
    top->Add(text_, 0, wxALL | wxEXPAND, 8);
    if (!question.choices.empty()) {
        list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(320, 220));
        list_->SetFont(wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
        for (const std::string& line : question.choices) list_->Append(toWxText(line));
        if (question.selected >= 0 && question.selected < static_cast<int>(list_->GetCount()))
            list_->SetSelection(question.selected);
        list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { answer(wxID_OK); });
        top->Add(list_, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    }
    const std::vector<ButtonOf> buttons = buttonsOf(question);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    bool hasCancel = false, hasNo = false;
    for (const ButtonOf& b : buttons) {
        auto* button = new wxButton(this, b.id, b.label);
        if (&b == &buttons.front()) button->SetDefault();
        row->Add(button, 0, wxALL, 4);
        Bind(wxEVT_BUTTON, [this, id = b.id](wxCommandEvent&) { answer(id); }, b.id);
        hasCancel = hasCancel || b.id == wxID_CANCEL;
        hasNo = hasNo || b.id == wxID_NO;
    }
    top->Add(row, 0, wxALIGN_CENTER | wxALL, 6);
    SetSizerAndFit(top);
    const int escape = question.later ? kLaterId : hasCancel ? wxID_CANCEL : hasNo ? wxID_NO : buttons.front().id;
    SetEscapeId(escape);
    Bind(wxEVT_CLOSE_WINDOW, [this, escape](wxCloseEvent&) { answer(escape); });
    // The list takes the keys once the window has them (the first control of its tab order).
    CentreOnParent();
    watchWithdrawal();
}

void QuestionWindow::standApart(const std::vector<QuestionWindow*>& windows) {
    if (windows.size() < 2) return;
    wxSize cell(0, 0);
    for (const QuestionWindow* w : windows) cell.IncTo(w->GetSize());
    const QuestionWindow& first = *windows.front();
    const int display = wxDisplay::GetFromWindow(first.GetParent() ? first.GetParent() : windows.front());
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0 : static_cast<unsigned>(display)).GetClientArea();
    const int gap = first.GetCharHeight();
    const int count = static_cast<int>(windows.size());
    const int columns = std::clamp((screen.width + gap) / (cell.x + gap), 1, count);
    const int rows = std::clamp((screen.height + gap) / (cell.y + gap), 1, (count + columns - 1) / columns);
    const int width = columns * (cell.x + gap) - gap, height = rows * (cell.y + gap) - gap;
    const wxPoint origin(screen.x + std::max(0, (screen.width - width) / 2),
                         screen.y + std::max(0, (screen.height - height) / 2));
    for (int i = 0; i < count; ++i) {
        const int slot = i % (columns * rows);
        const int step = 2 * gap * (i / (columns * rows));
        windows[static_cast<size_t>(i)]->Move(
            origin + wxPoint((slot % columns) * (cell.x + gap) + step, (slot / columns) * (cell.y + gap) + step));
    }
}

void QuestionWindow::answer(int id) {
    if (answered_) return;
    if (id == kLaterId) {
        putOff();
        return;
    }
    answered_ = true;
    ui::Answer answer{answerOf(id), -1};
    if (list_ && id == wxID_OK) answer.choice = list_->GetSelection() == wxNOT_FOUND ? -1 : list_->GetSelection();
    slot_->fill(answer);
    withdrawal_.Stop();
    Destroy();
}

void QuestionWindow::putOff() {
    answered_ = true;
    slot_->putOff();
    withdrawal_.Stop();
    Destroy();
}

void QuestionWindow::watchWithdrawal() {
    withdrawal_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (answered_ || (!slot_->withdrawn() && !slot_->answer())) return;
        answered_ = true;
        withdrawal_.Stop();
        Destroy();
    });
    withdrawal_.Start(250);
}

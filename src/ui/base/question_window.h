#pragma once
// A question that does not wait: a window that is not modal, so the program goes on (the main
// loop's tick, every other window) while it is up. It comes up without taking the keyboard
// focus (unless the user asked for it): the read path asks it while the user types elsewhere,
// and waits visibly until the user turns to it. Its answer goes into the asker's slot, and
// the window closes itself; it also closes, unanswered, when the asker withdraws the question
// or another window of the same slot answered it. With choices it shows a list (a double
// click or Enter on a line is OK); otherwise the buttons of its box kind. Esc and the close
// button give the negative answer (Cancel where there is one, else No), or, for a question
// that may wait ("later"), put it off unanswered.

#include "core/ui_host.h"

#include <wx/wx.h>

#include <memory>
#include <vector>

class QuestionWindow : public wxDialog {
public:
    QuestionWindow(wxWindow* parent, const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot);

    wxStaticText* text() const { return text_; }
    // Null for a question without choices.
    wxListBox* list() const { return list_; }
    // Answers with the button of that id (wxID_OK, wxID_YES ...), as the button does; the
    // Later button's id puts the question off.
    void answer(int id);
    const std::shared_ptr<ui::AnswerSlot>& slot() const { return slot_; }
    // Several questions up at once stand apart: side by side, then in rows, as many as the
    // screen holds, the whole centred on it; more than that come a step lower and right of
    // the ones before. The windows in the order they came.
    static void standApart(const std::vector<QuestionWindow*>& windows);

    // The id of the Later button of a question that may wait.
    static constexpr int kLaterId = wxID_HIGHEST + 401;

private:
    void watchWithdrawal();
    void putOff();

    std::shared_ptr<ui::AnswerSlot> slot_;
    wxStaticText* text_;
    wxListBox* list_ = nullptr;
    wxTimer withdrawal_;
    bool answered_ = false;
};

/*
 * Routes user interaction to the installed host, or to HeadlessUi when there is none. HeadlessUi
 * keeps queues of scripted replies and lists of what was shown, all under one mutex; a call
 * records itself first and then takes the next reply from the front of its queue. Questions
 * answered later travel through an AnswerSlot shared by asker and host, which has its own mutex.
 * The code here never holds both mutexes at once, and changes should keep it that way.
 */
#include "core/ui_host.h"

#include <atomic>

namespace ui {

namespace {
// Not owned: an installed host has to outlive its use, or be replaced first. Installing null
// brings HeadlessUi back.
std::atomic<UiHost*> installed{nullptr};

BoxAnswer defaultAnswer(BoxKind kind) {
    switch (kind) {
    case BoxKind::YesNo:
    case BoxKind::YesNoAlert:
    case BoxKind::YesNoCancel: return BoxAnswer::Yes;
    case BoxKind::YesNoDefaultNo: return BoxAnswer::No;
    case BoxKind::OkCancelDefaultCancel:
    case BoxKind::Siren:
    case BoxKind::SirenYesNo: return BoxAnswer::Cancel;
    // Covers Info, Warning and OkCancel. A new BoxKind without a case of its own would also answer
    // Ok.
    default: return BoxAnswer::Ok;
    }
}
}  // namespace

void AnswerSlot::fill(const Answer& answer) {
    std::lock_guard lock(mutex_);
    // Check and store share one lock, so of two racing fills only the first counts, and a fill
    // after withdraw is dropped.
    if (!answer_ && !withdrawn_) answer_ = answer;
}

std::optional<Answer> AnswerSlot::answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

void AnswerSlot::withdraw() {
    std::lock_guard lock(mutex_);
    // An answer that arrived earlier is kept, and answer() still returns it.
    withdrawn_ = true;
}

bool AnswerSlot::withdrawn() const {
    std::lock_guard lock(mutex_);
    return withdrawn_;
}

void AnswerSlot::putOff(bool off) {
    std::lock_guard lock(mutex_);
    // Independent of the answer: a question that was put off can still be filled.
    putOff_ = off;
}

bool AnswerSlot::isPutOff() const {
    std::lock_guard lock(mutex_);
    return putOff_;
}

UiHost& uiHost() {
    // Loaded once, so the test and the use see the same pointer even if another thread installs a
    // host in between.
    UiHost* h = installed.load();
    return h ? *h : HeadlessUi::instance();
}

void installUiHost(UiHost* host) { installed.store(host); }

HeadlessUi& HeadlessUi::instance() {
    static HeadlessUi headless;
    return headless;
}

BoxAnswer HeadlessUi::showMessageBox(BoxKind kind, const std::string& caption, const std::string& text) {
    std::lock_guard lock(mutex_);
    boxes_.push_back({kind, caption, text});
    // A scripted answer is returned as it is, without a check that this kind of box has such a
    // button.
    if (answers_.empty()) return defaultAnswer(kind);
    BoxAnswer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<std::string> HeadlessUi::inputLine(const std::string& title, const std::string& prompt,
                                                 const std::string& initial, int maxLength) {
    std::lock_guard lock(mutex_);
    prompts_.push_back(title.empty() ? prompt : title + ": " + prompt);
    // Without a script the dialog acts as if OK were pressed on the initial text. A scripted
    // nullopt replaces it and means Cancel.
    std::optional<std::string> answer = initial;
    if (!inputs_.empty()) {
        answer = inputs_.front();
        inputs_.pop_front();
    }
    // Applies to the initial text too and counts bytes: with maxLength 3, "12345" becomes "123".
    if (answer && maxLength > 0 && answer->size() > static_cast<size_t>(maxLength)) answer->resize(maxLength);
    return answer;
}

void HeadlessUi::setPaneText(StatusPane pane, const std::string& text) {
    std::lock_guard lock(mutex_);
    // The enum value is the index, so a new pane also needs a larger kStatusPaneCount.
    panes_[static_cast<int>(pane)] = text;
}

void HeadlessUi::openWaitDialog(const std::string&) {
    std::lock_guard lock(mutex_);
    waitOpen_ = true;
    // Lines of an earlier dialog are cleared here and not on closing, so they can still be read
    // after closeWaitDialog.
    for (auto& l : waitLines_) l.clear();
}

void HeadlessUi::setWaitLine(int line, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (line >= 0 && line < 3) waitLines_[line] = text;
}

void HeadlessUi::closeWaitDialog() {
    std::lock_guard lock(mutex_);
    waitOpen_ = false;
}

void HeadlessUi::showNotice(const std::string& caption, const std::string& text) {
    std::lock_guard lock(mutex_);
    // Notices have their own list and use up no scripted box answer.
    notices_.push_back({BoxKind::Info, caption, text});
}

void HeadlessUi::ask(const Question& question, std::shared_ptr<AnswerSlot> slot) {
    std::optional<Answer> scripted;
    {
        std::lock_guard lock(mutex_);
        questions_.push_back({question, slot});
        if (!laterAnswers_.empty()) {
            scripted = laterAnswers_.front();
            laterAnswers_.pop_front();
        }
    }
    // Done after mutex_ is released, because fill takes the slot's own lock.
    if (scripted && slot) slot->fill(*scripted);
}

void HeadlessUi::scriptLaterAnswer(const Answer& answer) {
    std::lock_guard lock(mutex_);
    laterAnswers_.push_back(answer);
}

bool HeadlessUi::answerOpenQuestion(const Answer& answer) {
    for (const AskedQuestion& q : openQuestions()) {
        // The list is a copy, but its slots are shared with the askers, so the answer reaches
        // them. The loop returns on its first pass, which handles the oldest open question.
        q.slot->fill(answer);
        return true;
    }
    return false;
}

bool HeadlessUi::putOffOpenQuestion() {
    for (const AskedQuestion& q : openQuestions()) {
        // A question put off still counts as open, so it is skipped here and repeated calls move
        // on to the next one.
        if (q.slot->isPutOff()) continue;
        q.slot->putOff();
        return true;
    }
    return false;
}

void HeadlessUi::scriptAnswer(BoxAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void HeadlessUi::scriptInput(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    inputs_.push_back(std::move(text));
}

void HeadlessUi::reset() {
    // Forgets the recorded questions without filling or withdrawing their slots, which live on
    // while an asker holds them.
    std::lock_guard lock(mutex_);
    answers_.clear();
    inputs_.clear();
    laterAnswers_.clear();
    boxes_.clear();
    notices_.clear();
    questions_.clear();
    prompts_.clear();
    for (auto& p : panes_) p.clear();
    waitOpen_ = false;
    for (auto& l : waitLines_) l.clear();
}

std::vector<HeadlessUi::ShownBox> HeadlessUi::boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> HeadlessUi::inputPrompts() {
    std::lock_guard lock(mutex_);
    return prompts_;
}

std::string HeadlessUi::paneText(StatusPane pane) {
    std::lock_guard lock(mutex_);
    return panes_[static_cast<int>(pane)];
}

bool HeadlessUi::waitDialogOpen() {
    std::lock_guard lock(mutex_);
    return waitOpen_;
}

std::string HeadlessUi::waitLine(int line) {
    std::lock_guard lock(mutex_);
    return line >= 0 && line < 3 ? waitLines_[line] : std::string();
}

std::vector<HeadlessUi::ShownBox> HeadlessUi::notices() {
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<HeadlessUi::AskedQuestion> HeadlessUi::questions() {
    std::lock_guard lock(mutex_);
    return questions_;
}

std::vector<HeadlessUi::AskedQuestion> HeadlessUi::openQuestions() {
    std::vector<AskedQuestion> open;
    // questions() returns a copy, so moving out of q leaves the recorded list intact.
    for (AskedQuestion& q : questions())
        if (q.slot && !q.slot->answer() && !q.slot->withdrawn()) open.push_back(std::move(q));
    return open;
}

}  // namespace ui

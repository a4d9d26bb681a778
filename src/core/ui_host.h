#pragma once
// How the engine talks to the user: message boxes, the one-line input dialog, the wait
// dialog, the status-bar panes, notices and questions answered later. The window program
// installs its wx host at start; tests and headless runs use HeadlessUi, which answers from a
// script and records what was shown. Any thread may call; the wx host shows boxes on the UI
// thread while a worker waits. What must never wait for a person (the main loop's tick, the
// read path) uses only notices and questions answered later.
//
// Who uses it: engine code of every layer and the windows, through uiHost(); a listing run
// talks through its ListingHost instead (listing/listing_host.h).

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class BoxKind {
    Info,            // OK
    Warning,         // OK, exclamation
    OkCancel,        // OK, Cancel
    OkCancelDefaultCancel,  // OK, Cancel, Cancel the default
    YesNo,           // Yes, No
    YesNoAlert,      // Yes, No, exclamation
    YesNoDefaultNo,  // Yes, No, exclamation, No the default
    YesNoCancel,     // Yes, No, Cancel, exclamation
    Siren,           // Retry, Cancel, exclamation
    SirenYesNo,      // Yes, No, Cancel, exclamation, Cancel the default
};

// The button that closed a box. Closing a box by its window button or Esc is Cancel.
enum class BoxAnswer { Ok, Cancel, Yes, No, Retry };

// A question put to the user without waiting for the answer. With choices it is a list to
// pick one line from (OK, Cancel); without, a box with the buttons of its kind. Such a
// question comes from the read path, which goes on meanwhile: it comes up beside the window
// the user types in and does not take the keyboard from it (a key meant for a form never
// answers it), unless the user asked for it (takesFocus).
struct Question {
    BoxKind kind = BoxKind::YesNo;
    std::string caption = {};
    std::string text = {};
    std::vector<std::string> choices = {};
    int selected = -1;  // the line selected at first
    // Esc, the close button and a "Later" button in place of Cancel put the question off: it
    // goes unanswered (AnswerSlot::putOff) and its asker may put it up again.
    bool later = false;
    // A button more, before Later or Cancel, that answers No.
    std::string noButton = {};
    // The user asked for the question (a menu command): it takes the keyboard focus.
    bool takesFocus = false;
};

struct Answer {
    BoxAnswer button = BoxAnswer::Cancel;
    int choice = -1;  // the line chosen with OK, -1 for none
};

// Where the answer to a question asked later arrives: the host fills it once, on the UI
// thread; the asker looks at it when it likes (the main loop's tick). Any thread.
class AnswerSlot {
public:
    // The first answer counts; none counts once the question is withdrawn.
    void fill(const Answer& answer);
    std::optional<Answer> answer() const;
    // The asker no longer wants the answer (its race closed): the host takes the question down.
    void withdraw();
    bool withdrawn() const;
    // The host took a question with `later` off the screen unanswered; the asker clears it
    // when it puts the question up again.
    void putOff(bool off = true);
    bool isPutOff() const;

private:
    mutable std::mutex mutex_;
    std::optional<Answer> answer_;
    bool withdrawn_ = false;
    bool putOff_ = false;
};

enum class StatusPane { Activity, Status, Clients, Timer, Clock, Cursor, Insert };
inline constexpr int kStatusPaneCount = 7;

class UiHost {
public:
    virtual ~UiHost() = default;
    virtual BoxAnswer showMessageBox(BoxKind kind, const std::string& caption, const std::string& text) = 0;
    // The one-line input dialog; nullopt when cancelled. maxLength 0 means no limit.
    virtual std::optional<std::string> inputLine(const std::string& title, const std::string& prompt,
                                                 const std::string& initial, int maxLength) = 0;
    virtual void setPaneText(StatusPane pane, const std::string& text) = 0;
    // The modeless wait dialog with three text lines (0..2).
    virtual void openWaitDialog(const std::string& title) = 0;
    virtual void setWaitLine(int line, const std::string& text) = 0;
    virtual void closeWaitDialog() = 0;
    // A notice: shown without waiting for anybody; it stays until the user has read it.
    virtual void showNotice(const std::string& caption, const std::string& text) = 0;
    // Shows the question and returns at once; the answer comes into the slot later.
    virtual void ask(const Question& question, std::shared_ptr<AnswerSlot> slot) = 0;
};

// The installed host; HeadlessUi::instance() until another is installed. Not owned.
UiHost& uiHost();
void installUiHost(UiHost* host);

// Answers from a script and records everything shown. Unscripted boxes take their default
// button (OK; Yes; No for YesNoDefaultNo; Cancel for the siren boxes). A question asked for
// later takes the next scripted later answer at once; unscripted, it stays open until the
// test answers it (answerOpenQuestion).
class HeadlessUi : public UiHost {
public:
    struct ShownBox {
        BoxKind kind;
        std::string caption;
        std::string text;
    };
    struct AskedQuestion {
        Question question;
        std::shared_ptr<AnswerSlot> slot;
    };

    static HeadlessUi& instance();

    BoxAnswer showMessageBox(BoxKind kind, const std::string& caption, const std::string& text) override;
    std::optional<std::string> inputLine(const std::string& title, const std::string& prompt,
                                         const std::string& initial, int maxLength) override;
    void setPaneText(StatusPane pane, const std::string& text) override;
    void openWaitDialog(const std::string& title) override;
    void setWaitLine(int line, const std::string& text) override;
    void closeWaitDialog() override;
    void showNotice(const std::string& caption, const std::string& text) override;
    void ask(const Question& question, std::shared_ptr<AnswerSlot> slot) override;

    void scriptAnswer(BoxAnswer answer);
    // The answer of the next question asked for later.
    void scriptLaterAnswer(const Answer& answer);
    // Answers the oldest question that is still open; false when none is.
    bool answerOpenQuestion(const Answer& answer);
    // Puts the oldest open question that is not put off yet off, as Esc on it does; false
    // when none is.
    bool putOffOpenQuestion();
    // nullopt scripts a Cancel of the input dialog.
    void scriptInput(std::optional<std::string> text);
    void reset();

    std::vector<ShownBox> boxes();
    std::vector<std::string> inputPrompts();
    std::string paneText(StatusPane pane);
    bool waitDialogOpen();
    std::string waitLine(int line);
    // Notices shown (their kind is Info) and questions asked for later, in order.
    std::vector<ShownBox> notices();
    std::vector<AskedQuestion> questions();
    // Questions asked for later that are neither answered nor withdrawn.
    std::vector<AskedQuestion> openQuestions();

private:
    std::mutex mutex_;
    std::deque<BoxAnswer> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::deque<Answer> laterAnswers_;
    std::vector<ShownBox> boxes_;
    std::vector<ShownBox> notices_;
    std::vector<AskedQuestion> questions_;
    std::vector<std::string> prompts_;
    std::string panes_[kStatusPaneCount];
    bool waitOpen_ = false;
    std::string waitLines_[3];
};

}  // namespace ui

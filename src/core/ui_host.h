#pragma once
// How the engine talks to the user: message boxes, the one-line input dialog, the wait
// dialog and the status-bar panes. The window program installs its wx host at start; tests
// and headless runs use HeadlessUi, which answers from a script and records what was shown.
// Any thread may call; the wx host shows boxes on the UI thread while a worker waits.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class BoxKind {
    Info,            // OK
    Warning,         // OK, exclamation
    OkCancel,        // OK, Cancel
    YesNo,           // Yes, No
    YesNoAlert,      // Yes, No, exclamation
    YesNoDefaultNo,  // Yes, No, exclamation, No the default
    YesNoCancel,     // Yes, No, Cancel, exclamation
    Siren,           // Retry, Cancel, exclamation
    SirenYesNo,      // Yes, No, Cancel, exclamation, Cancel the default
};

// The button that closed a box. Closing a box by its window button or Esc is Cancel.
enum class BoxAnswer { Ok, Cancel, Yes, No, Retry };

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
};

// The installed host; HeadlessUi::instance() until another is installed. Not owned.
UiHost& uiHost();
void installUiHost(UiHost* host);

// Answers from a script and records everything shown. Unscripted boxes take their default
// button (OK; Yes; No for YesNoDefaultNo; Cancel for the siren boxes).
class HeadlessUi : public UiHost {
public:
    struct ShownBox {
        BoxKind kind;
        std::string caption;
        std::string text;
    };

    static HeadlessUi& instance();

    BoxAnswer showMessageBox(BoxKind kind, const std::string& caption, const std::string& text) override;
    std::optional<std::string> inputLine(const std::string& title, const std::string& prompt,
                                         const std::string& initial, int maxLength) override;
    void setPaneText(StatusPane pane, const std::string& text) override;
    void openWaitDialog(const std::string& title) override;
    void setWaitLine(int line, const std::string& text) override;
    void closeWaitDialog() override;

    void scriptAnswer(BoxAnswer answer);
    // nullopt scripts a Cancel of the input dialog.
    void scriptInput(std::optional<std::string> text);
    void reset();

    std::vector<ShownBox> boxes();
    std::vector<std::string> inputPrompts();
    std::string paneText(StatusPane pane);
    bool waitDialogOpen();
    std::string waitLine(int line);

private:
    std::mutex mutex_;
    std::deque<BoxAnswer> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::vector<ShownBox> boxes_;
    std::vector<std::string> prompts_;
    std::string panes_[kStatusPaneCount];
    bool waitOpen_ = false;
    std::string waitLines_[3];
};

}  // namespace ui

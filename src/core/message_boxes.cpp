/*
 * Formats printf-style texts and brings them to the person through the UI host, or elsewhere when
 * a scope on the calling thread says so. infoBox and warningBox try the log, then a notice, then a
 * waiting scope, and show a modal box only when none takes the text. The questions ignore these
 * scopes, because their callers need a real answer. The scopes' state is thread-local, so a scope
 * must end on the thread that made it.
 */
#include "core/message_boxes.h"

#include "core/deferred_boxes.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/secret_scrub.h"
#include "core/sounds.h"
#include "core/ui_host.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>

using ui::BoxAnswer;
using ui::BoxKind;

namespace {

// The text of a box or notice; no secret a peer echoed reaches the person.
std::string formatBox(const char* format, va_list args) {
    // Longer text is cut to the buffer. Secrets are scrubbed after formatting, so those that come
    // in through arguments are covered too.
    char buf[kMessageBoxBuffer];
    std::vsnprintf(buf, sizeof buf, format ? format : "", args);
    return scrubSecrets(buf);
}

BoxAnswer show(BoxKind kind, const std::string& text) {
    return ui::uiHost().showMessageBox(kind, kProductCaption, text);
}

// A count rather than a flag, so the end of an inner scope leaves an outer one in force.
thread_local int loggedBoxes = 0;

// True when the thread's boxes are logged instead of shown; the text is logged then.
bool loggedInstead(int level, const char* method, const std::string& text) {
    if (loggedBoxes == 0) return false;
    DebugLog("%s: not shown in a timer-driven sync: %s", method, text.c_str());
    logWrite(level, method, __LINE__, "Not shown in a timer-driven sync: " + text);
    return true;
}

thread_local int noticeBoxes = 0;

// True when the thread's boxes come as notices; the notice is shown then.
bool noticeInstead(int level, const char* method, const std::string& text) {
    if (noticeBoxes == 0) return false;
    DebugLog("%s: shown as a notice: %s", method, text.c_str());
    logWrite(level, method, __LINE__, text);
    ui::uiHost().showNotice(kProductCaption, text);
    return true;
}

// Every answer other than Yes counts as No.
char yesOrNo(BoxAnswer a) { return a == BoxAnswer::Yes ? 'Y' : 'N'; }

// The thread's innermost waiting scope; each scope remembers the one around it in outer_.
thread_local DeferredBoxesScope* deferredBoxes = nullptr;

void showInfo(const std::string& text) {
    simpleBeep();
    show(BoxKind::Info, text);
}

void showWarning(const std::string& text) {
    warningBeep();
    show(BoxKind::Warning, text);
}

}  // namespace

// True when the thread's boxes wait in a DeferredBoxesScope; the box waits there then.
bool deferBox(bool warning, const std::string& text) {
    if (!deferredBoxes) return false;
    deferredBoxes->boxes_.push_back({warning, text});
    return true;
}

DeferredBoxesScope::DeferredBoxesScope() : outer_(deferredBoxes) { deferredBoxes = this; }

DeferredBoxesScope::~DeferredBoxesScope() {
    // Shown while this scope is still registered, since show() puts the pointer back; only then
    // does the outer scope take over.
    show();
    deferredBoxes = outer_;
}

void DeferredBoxesScope::show() {
    // Shown as this scope's outer one would: there they may wait again.
    DeferredBoxesScope* self = deferredBoxes;
    // Without this switch the calls below would queue the boxes in this same scope again instead
    // of showing them.
    deferredBoxes = outer_;
    std::vector<Box> boxes;
    // Emptied before the first box appears, so boxes added meanwhile do not disturb the loop and
    // none is shown twice.
    boxes.swap(boxes_);
    for (const Box& box : boxes) {
        // The text is already formatted; passed as the format itself, a percent sign in it would
        // be read as a conversion.
        if (box.warning) warningBox("%s", box.text.c_str());
        else infoBox("%s", box.text.c_str());
    }
    // Registered again, so the scope can go on collecting after an explicit show().
    deferredBoxes = self;
}

// A macro because va_start must stand in the variadic function itself. It needs a parameter named
// format and declares args, so it fits once in a function.
#define QV_FORMAT_TEXT(var)                    \
    va_list args;                              \
    va_start(args, format);                    \
    std::string var = formatBox(format, args); \
    va_end(args)

LoggedBoxesScope::LoggedBoxesScope() { ++loggedBoxes; }
LoggedBoxesScope::~LoggedBoxesScope() { --loggedBoxes; }
NoticeBoxesScope::NoticeBoxesScope() { ++noticeBoxes; }
NoticeBoxesScope::~NoticeBoxesScope() { --noticeBoxes; }

char infoBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    // The first that takes the text ends the chain, so a logged box is neither noticed nor
    // deferred. The caller gets 'Y' in each case and cannot tell whether the box was seen.
    if (loggedInstead(LOG_INFO, "infoBox", text) || noticeInstead(LOG_INFO, "infoBox", text) || deferBox(false, text))
        return 'Y';
    showInfo(text);
    return 'Y';
}

char warningBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    if (loggedInstead(LOG_WARNING, "warningBox", text) || noticeInstead(LOG_WARNING, "warningBox", text) ||
        deferBox(true, text))
        return 'Y';
    showWarning(text);
    return 'Y';
}

bool okCancelBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    simpleBeep();
    return show(BoxKind::OkCancel, text) == BoxAnswer::Ok;
}

char yesNoBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    simpleBeep();
    return yesOrNo(show(BoxKind::YesNo, text));
}

char yesNoAlertBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    // The pauses hold up the calling thread for at least 50 ms before the box appears.
    for (int i = 0; i < 5; ++i) {
        warningBeep();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return yesOrNo(show(BoxKind::YesNoAlert, text));
}

char yesNoDefaultNoBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    warningBeep();
    return yesOrNo(show(BoxKind::YesNoDefaultNo, text));
}

char yesNoCancelBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    BoxAnswer a = show(BoxKind::YesNoCancel, text);
    // Whatever is neither Yes nor No counts as cancel.
    return a == BoxAnswer::Yes ? 'Y' : a == BoxAnswer::No ? 'N' : 'C';
}

char sirenBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    text += "\r\nPress Esc or Cancel to continue";
    // Shown again, with the siren, for every answer but Cancel.
    for (;;) {
        playSound("siren.wav", 1);
        // Cancel is the only way out, so the result is always 'N'.
        if (show(BoxKind::Siren, text) == BoxAnswer::Cancel) return 'N';
    }
}

char sirenYesNoBox(const char* format, ...) {
    QV_FORMAT_TEXT(text);
    // Shown again, with the siren, as long as the answer is Cancel.
    for (;;) {
        playSound("siren.wav", 1);
        BoxAnswer a = show(BoxKind::SirenYesNo, text);
        if (a == BoxAnswer::Yes) return 'Y';
        if (a == BoxAnswer::No) return 'N';
    }
}

void showNoticeAt(int level, const char* method, int line, const char* format, ...) {
    QV_FORMAT_TEXT(text);
    // Levels numbered up to LOG_WARNING get the warning sound. The log entry carries the caller's
    // method and line, and the scopes above have no effect here.
    if (level <= LOG_WARNING) warningBeep();
    else simpleBeep();
    DebugLog("Notice: %s", text.c_str());
    logWrite(level, method, line, text);
    ui::uiHost().showNotice(kProductCaption, text);
}

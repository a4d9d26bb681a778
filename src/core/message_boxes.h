#pragma once
// The message-box family: printf-style boxes captioned "Quoravel", shown by the installed UI
// host (modal to the main client window). Each formats into 512 bytes (511 characters).
// Results: 'Y' yes/OK, 'N' no, 'C' cancel.
// Beside them the notice (NOTICE): shown without waiting for anybody, for what the user must
// learn while the main loop goes on (the read path never opens a box).

#define QV_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

char infoBox(const char* format, ...) QV_PRINTF(1, 2);
char warningBox(const char* format, ...) QV_PRINTF(1, 2);
bool okCancelBox(const char* format, ...) QV_PRINTF(1, 2);
char yesNoBox(const char* format, ...) QV_PRINTF(1, 2);
char yesNoAlertBox(const char* format, ...) QV_PRINTF(1, 2);
char yesNoDefaultNoBox(const char* format, ...) QV_PRINTF(1, 2);
char yesNoCancelBox(const char* format, ...) QV_PRINTF(1, 2);
char sirenBox(const char* format, ...) QV_PRINTF(1, 2);
char sirenYesNoBox(const char* format, ...) QV_PRINTF(1, 2);

// Shows the notice (captioned "Quoravel", 511 characters at most) without waiting, with a
// beep, and writes it to Debug.txt and to the event log at the level under the method.
void showNoticeAt(int level, const char* method, int line, const char* format, ...) QV_PRINTF(4, 5);
#define NOTICE(level, method, ...) showNoticeAt((level), (method), __LINE__, __VA_ARGS__)

// While one lives on a thread, that thread's info and warning boxes are written to Debug.txt
// and the event log instead of shown: the timer-driven sync downloads, which nobody watches,
// never put up a box.
class LoggedBoxesScope {
public:
    LoggedBoxesScope();
    ~LoggedBoxesScope();
    LoggedBoxesScope(const LoggedBoxesScope&) = delete;
    LoggedBoxesScope& operator=(const LoggedBoxesScope&) = delete;
};

// While one lives on a thread, that thread's info and warning boxes come as notices: a
// background worker that the window thread may be waiting for never waits for a person.
class NoticeBoxesScope {
public:
    NoticeBoxesScope();
    ~NoticeBoxesScope();
    NoticeBoxesScope(const NoticeBoxesScope&) = delete;
    NoticeBoxesScope& operator=(const NoticeBoxesScope&) = delete;
};

inline constexpr const char* kProductCaption = "Quoravel";
inline constexpr int kMessageBoxBuffer = 512;

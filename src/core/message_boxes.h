#pragma once
// The message-box family: printf-style boxes captioned "Quoravel", shown by the installed UI
// host (modal to the main client window). Each formats into 512 bytes (511 characters).
// Results: 'Y' yes/OK, 'N' no, 'C' cancel.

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

inline constexpr const char* kProductCaption = "Quoravel";
inline constexpr int kMessageBoxBuffer = 512;

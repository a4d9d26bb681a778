#pragma once
// The fixed table that drives every SMTP exchange: for each step the time-outs of the
// send and of the reply, the reply code expected and the error raised when it differs.

#include <cstddef>

enum class SmtpStep {
    Greeting,
    Ehlo,
    AuthPlain,
    AuthLogin,
    AuthCramMd5,
    AuthDigestMd5,
    DigestMd5Response,
    UserName,
    Password,
    MailFrom,
    RcptTo,
    Data,
    DataBlock,
    EndOfData,
    Quit,
    StartTls,
};

struct SmtpCommandEntry {
    SmtpStep step;
    int sendTimeoutSeconds;
    int replyTimeoutSeconds;  // 0: no reply is read
    int expectedReply;        // 0: none
    int errorCode;
};

// The table row of a step.
const SmtpCommandEntry& findSmtpCommand(SmtpStep step);

// True when the EHLO reply names the keyword (without regard to case): it follows '-',
// ' ' or '=' after the first character and is followed by ' ', '=' or CR LF.
bool hasEsmtpKeyword(const char* reply, const char* keyword);

// The code of the final line when the text holds a complete reply (lines end in CR LF; the
// final line is three digits alone or followed by a space), else 0. `end` is set past it.
int completeSmtpReply(const char* text, size_t length, size_t* end = nullptr);

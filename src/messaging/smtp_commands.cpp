/*
 * Supplies the fixed parameters of each SMTP step and reads server replies as raw text. Nothing
 * here touches a socket or keeps state: the table is constant, and the two parsers only look at
 * the text they are given, so a caller can test the same buffer again after more bytes have
 * arrived.
 */
#include "messaging/smtp_commands.h"

#include <strings.h>
#include <cstring>
#include <stdexcept>

namespace {

// A step added to SmtpStep needs a row here, else findSmtpCommand throws logic_error, which is not
// an ECSmtp.
constexpr SmtpCommandEntry kCommands[] = {
    {SmtpStep::Greeting, 0, 300, 220, 402},
    {SmtpStep::Ehlo, 300, 300, 250, 301},
    {SmtpStep::AuthPlain, 300, 300, 235, 302},
    {SmtpStep::AuthLogin, 300, 300, 334, 303},
    {SmtpStep::AuthCramMd5, 300, 300, 334, 304},
    {SmtpStep::AuthDigestMd5, 300, 300, 334, 305},
    {SmtpStep::DigestMd5Response, 300, 300, 334, 306},
    {SmtpStep::UserName, 300, 300, 334, 407},
    {SmtpStep::Password, 300, 300, 235, 406},
    {SmtpStep::MailFrom, 300, 300, 250, 300},
    {SmtpStep::RcptTo, 300, 300, 250, 309},
    {SmtpStep::Data, 300, 120, 354, 307},
    {SmtpStep::DataBlock, 180, 0, 0, 415},
    {SmtpStep::EndOfData, 180, 600, 250, 310},
    {SmtpStep::Quit, 300, 300, 221, 308},
    {SmtpStep::StartTls, 300, 300, 220, 413},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const SmtpCommandEntry& findSmtpCommand(SmtpStep step) {
    for (const SmtpCommandEntry& e : kCommands)
        if (e.step == step) return e;
    throw std::logic_error("SMTP step without table row");
}

bool hasEsmtpKeyword(const char* reply, const char* keyword) {
    if (!reply || !keyword || !*keyword) return false;
    size_t length = std::strlen(reply);
    size_t keyLength = std::strlen(keyword);
    // The search starts at 1 because the character before the match is inspected. In "250-AUTH
    // LOGIN PLAIN\r\n", PLAIN matches between a space and CR LF; a keyword cut off at the end of
    // the text does not.
    for (size_t pos = 1; pos + keyLength <= length; ++pos) {
        char before = reply[pos - 1];
        if (before != '-' && before != ' ' && before != '=') continue;
        if (strncasecmp(reply + pos, keyword, keyLength) != 0) continue;
        const char* after = reply + pos + keyLength;
        if (*after == ' ' || *after == '=' || (after[0] == '\r' && after[1] == '\n')) return true;
    }
    return false;
}

int completeSmtpReply(const char* text, size_t length, size_t* end) {
    size_t lineStart = 0;
    while (lineStart < length) {
        const char* crlf = static_cast<const char*>(memmem(text + lineStart, length - lineStart, "\r\n", 2));
        if (!crlf) return 0;
        size_t lineLength = static_cast<size_t>(crlf - (text + lineStart));
        const char* line = text + lineStart;
        size_t next = lineStart + lineLength + 2;
        // In "250-a\r\n250 b\r\n" the '-' makes the first line a continuation, so the loop moves
        // on to offset 7; the second line yields 250 and an end of 14.
        if (lineLength >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) &&
            (lineLength == 3 || line[3] == ' ')) {
            if (end) *end = next;
            return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        }
        lineStart = next;
    }
    return 0;
}

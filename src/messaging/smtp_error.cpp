/*
 * Turns the numeric code of an ECSmtp into its English text through a linear search of a constant
 * table. Both accessors go through textOf, so they cannot disagree about a code. The texts are
 * string literals, so the pointer that what() returns stays valid even after the exception object
 * is gone.
 */
#include "messaging/smtp_error.h"

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// The table covers more than SmtpErrorCode: codes such as 301 or 407 come from the errorCode
// column of the SMTP command table. A code raised without a row here reaches the user as
// "Undefined error id". The order of the rows is free, but if a code stood here twice, the first
// row would win.
constexpr ErrorText kErrorTexts[] = {
    {102, "Function send() failed"},
    {103, "Function recv() failed"},
    {104, "Function connect failed"},
    {105, "Unable to determine remote server"},
    {106, "Invalid socket"},
    {107, "Function hostname() failed"},
    {109, "This has not yet been implemented, and is probably your issue if you see this. Switch: SELECT"},
    {110, "Improper IPv4 address"},
    {200, "Undefined message header"},
    {201, "Undefined mail sender"},
    {202, "Undefined message subject"},
    {203, "Must have at least one recipient"},
    {204, "Undefined user login"},
    {205, "Undefined user password"},
    {206, "Invalid user login or password"},
    {207, "Server returned a bad digest MD5 response"},
    {208, "Unable to determine server name for digest MD5 response"},
    {209, "Undefined recipient mail"},
    {210, "Line break in a mail address or header text"},
    {300, "Server returned error after sending MAIL FROM"},
    {301, "Server returned error after sending EHLO"},
    {302, "Server returned error after sending AUTH PLAIN"},
    {303, "Server returned error after sending AUTH LOGIN"},
    {304, "Server returned error after sending AUTH CRAM-MD5"},
    {305, "Server returned error after sending AUTH DIGEST-MD5"},
    {306, "Server returned error after sending MD5 DIGEST"},
    {307, "Server returned error after sending DATA"},
    {308, "Server returned error after sending QUIT"},
    {309, "Server returned error after sending RCPT TO"},
    {310, "Error in message body"},
    {400, "Server has closed the connection"},
    {401, "Server is not ready"},
    {402, "Server not responding"},
    {403, "This has not yet been implemented, and is probably your issue if you see this. Switch: SELECT_TIMEOUT"},
    {404, "File not exist"},
    {405, "Message is too big"},
    {406, "Bad login or password"},
    {407, "Undefined xyz SMTP response"},
    {408, "Lack of memory"},
    {409, "time() error"},
    {410, "RecvBuf is empty"},
    {411, "SendBuf is empty"},
    {412, "Specified line number is out of message size"},
    {413, "Server returned error after sending STARTTLS"},
    {414, "SSL problem"},
    {415, "Failed to send data block"},
    {416, "The STARTTLS command is not supported by the server"},
    {417, "AUTH LOGIN is not supported by the server"},
    {418, "The server offers no STARTTLS: the password is not sent unencrypted"},
};

// The result is never null, which getErrorText relies on when it builds a std::string from it.
const char* textOf(int code) {
    if (code == 0) return "";
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return e.text;
    return "Undefined error id";
}

}  // namespace

std::string ECSmtp::getErrorText() const { return textOf(code_); }

// The noexcept promise holds because the lookup neither allocates nor throws; getErrorText, in
// contrast, makes a copy.
const char* ECSmtp::what() const noexcept { return textOf(code_); }

#pragma once
// The failure of an SMTP exchange: one numeric code, with the English text the user sees.

#include <exception>
#include <string>

class ECSmtp : public std::exception {
public:
    explicit ECSmtp(int code) : code_(code) {}
    int getErrorNum() const { return code_; }
    // The text of the code; "" for 0, "Undefined error id" for a code without text.
    std::string getErrorText() const;
    const char* what() const noexcept override;

private:
    int code_;
};

// Error codes raised by the client.
enum SmtpErrorCode {
    SMTP_SEND_FAILED = 102,
    SMTP_RECV_FAILED = 103,
    SMTP_CONNECT_FAILED = 104,
    SMTP_HOST_NOT_FOUND = 105,
    SMTP_NO_SOCKET = 106,
    SMTP_HOSTNAME_FAILED = 107,
    SMTP_WAIT_FAILED = 109,
    SMTP_NO_SENDER = 201,
    SMTP_NO_LOGIN = 204,
    SMTP_NO_PASSWORD = 205,
    SMTP_BAD_DIGEST_CHALLENGE = 207,
    SMTP_NO_PEER_ADDRESS = 208,
    SMTP_NO_RECIPIENT_ADDRESS = 209,
    SMTP_LINE_BREAK_IN_HEADER = 210,
    SMTP_SERVER_CLOSED = 400,
    SMTP_NOT_RESPONDING = 402,
    SMTP_FILE_NOT_FOUND = 404,
    SMTP_MESSAGE_TOO_BIG = 405,
    SMTP_REPLY_TOO_LONG = 408,
    SMTP_NO_TIME = 409,
    SMTP_LINE_OUT_OF_RANGE = 412,
    SMTP_TLS_FAILED = 414,
    SMTP_NO_STARTTLS = 416,
    SMTP_NO_AUTH_METHOD = 417,
    SMTP_LOGIN_NEEDS_TLS = 418,
};

#pragma once
// CSmtp sends one e-mail message to one SMTP server: it connects, optionally switches to
// TLS with STARTTLS, signs in (LOGIN, PLAIN, CRAM-MD5 or DIGEST-MD5, the first the server
// names in that order), and transmits a MIME message with a text part and Base64
// attachments. Every failure is thrown as ECSmtp.
//
// A client lives for one message: fill it, Send once, destroy it (the destructor ends the
// connection with QUIT). Blind copies go only into the envelope, never into the header.
// Texts are Windows-1252; the body goes out as UTF-8.

#include "messaging/smtp_commands.h"
#include "messaging/smtp_error.h"
#include "messaging/smtp_tls.h"
#include "platform/tcp_socket.h"

#include <cstdint>
#include <string>
#include <vector>

enum SmtpSecurity {
    SMTP_PLAIN = 0,     // no TLS
    SMTP_STARTTLS = 1,  // TLS after the first EHLO
    // TLS after the first EHLO when the server offers it; without TLS no password is sent
    // (a server that asks for a login then fails the message with 418).
    SMTP_STARTTLS_WHEN_OFFERED = 2,
};

// The flag value of the program's key that lets STARTTLS accept a self-signed server
// certificate (1 byte, non-zero = accept), for a local mail server.
inline constexpr const char* kSmtpAcceptSelfSignedValue = "SMTP accept self-signed";

// The boundary between the parts of a message with attachments.
inline constexpr const char* kSmtpBoundary = "__MESSAGE__ID__54yg6f6h6y456345";

class CSmtp {
public:
    struct Recipient {
        std::string name;
        std::string address;
    };

    CSmtp();
    virtual ~CSmtp();
    CSmtp(const CSmtp&) = delete;
    CSmtp& operator=(const CSmtp&) = delete;

    // Port 0: the port of the service "mail", else 25.
    void setServer(const std::string& name, uint16_t port);
    void setSecurity(SmtpSecurity mode) { security_ = mode; }
    void setLogin(const std::string& login) { login_ = login; }
    void setPassword(const std::string& password) { password_ = password; }
    void setSenderAddress(const std::string& address) { senderAddress_ = address; }
    void setSenderName(const std::string& name) { senderName_ = name; }
    void setReplyTo(const std::string& replyTo) { replyTo_ = replyTo; }
    void setSubject(const std::string& subject) { subject_ = subject; }
    void setXMailer(const std::string& xMailer) { xMailer_ = xMailer; }
    void setPriority(int priority) { priority_ = priority; }

    // A null address throws 209; an address or name with CR or LF throws 210.
    void addRecipient(const char* address, const char* name = nullptr);
    void addCcRecipient(const char* address, const char* name = nullptr);
    void addBccRecipient(const char* address, const char* name = nullptr);
    void addAttachment(const std::string& path) { attachments_.push_back(path); }
    void addMessageLine(const std::string& text) { lines_.push_back(text); }

    // Throws 412 for an index beyond the count.
    const std::string& messageLine(size_t index) const;
    size_t messageLineCount() const { return lines_.size(); }

    // Connects when there is no connection, then transmits the message. After success the
    // connection stays open until the destructor or disconnectServer.
    void Send();
    // QUIT when connected, then closes. Never throws.
    void disconnectServer();

    // The server's last reply (for the failure report of a refused message).
    const std::string& lastReply() const { return recvBuf_; }

    const std::vector<Recipient>& recipients() const { return to_; }
    const std::vector<Recipient>& ccRecipients() const { return cc_; }
    const std::vector<Recipient>& bccRecipients() const { return bcc_; }

private:
    void connectServer(const std::string& server, uint16_t port);
    void sendEhlo();
    void requestStartTls();
    void tlsHandshake();
    void signIn();
    void authLogin();
    void authPlain();
    void authCramMd5();
    void authDigestMd5();

    void sendBuffer(SmtpStep step, std::string_view text);
    void receiveChunk(const SmtpCommandEntry& row, std::string& working);
    int readReply(SmtpStep step);
    void command(SmtpStep step, std::string_view text);

    void checkHeaderTexts() const;
    std::string composeHeader() const;
    void sendBody();
    void sendAttachments();

    std::string localHostName_;
    std::string senderAddress_, senderName_, subject_, xMailer_, replyTo_, login_, password_, server_;
    uint16_t port_ = 0;
    int priority_ = 3;
    std::string recvBuf_;  // the last reply
    platform::TcpSocket socket_;
    bool connected_ = false;
    bool inData_ = false;  // between the DATA reply and the end-of-data reply
    std::vector<Recipient> to_, cc_, bcc_;
    std::vector<std::string> attachments_;
    std::vector<std::string> lines_;
    SmtpSecurity security_ = SMTP_PLAIN;
    SmtpTls tls_;
};

#pragma once
// TLS on an SMTP connection after STARTTLS: the server's certificate chain is checked
// against the system's trusted authorities and its name against the server name, which is
// also sent (SNI). A self-signed certificate is accepted only when the caller allows it
// (a local server); the name is checked all the same.

#include <cstddef>
#include <string>
#include <string_view>

struct ssl_ctx_st;
struct ssl_st;

class SmtpTls {
public:
    enum class Result { Ok, TimedOut, WaitFailed, Failed, Closed };

    SmtpTls() = default;
    ~SmtpTls();
    SmtpTls(const SmtpTls&) = delete;
    SmtpTls& operator=(const SmtpTls&) = delete;

    // Creates the client context (highest protocol version both sides support).
    bool init();
    // Runs the handshake on the connected non-blocking socket; each wait is bounded.
    Result handshake(int fd, const std::string& serverName, bool acceptSelfSigned, int timeoutMs);
    // Writes all bytes.
    Result write(std::string_view bytes, int timeoutMs);
    // Appends what arrives: waits for the first piece, then takes what is pending.
    Result read(std::string& out, int timeoutMs);
    // Shuts the session down and frees it and the context.
    void cleanup();

    bool active() const { return session_ != nullptr; }
    // Why the last set-up, handshake, read or write failed (certificate check or TLS error).
    const std::string& lastError() const { return lastError_; }

    // Called from the certificate check.
    int checkCertificate(int preverified, void* storeContext);

private:
    Result waitFor(int error, int timeoutMs);
    void noteTlsError(const char* what);

    ssl_ctx_st* context_ = nullptr;
    ssl_st* session_ = nullptr;
    int fd_ = -1;
    bool acceptSelfSigned_ = false;
    std::string lastError_;
};

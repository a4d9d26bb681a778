/*
 * Runs a TLS client session over a non-blocking socket with OpenSSL. The order is init, one
 * handshake, then write and read, and cleanup at the end. Whenever OpenSSL cannot go on, waitFor
 * blocks until the socket is ready or the time-out passes, and the same call is repeated. The
 * first reason for a failure is kept in lastError_, which the certificate callback and
 * noteTlsError share.
 */
#include "messaging/smtp_tls.h"

#include "platform/tcp_socket.h"
#include "platform/tls_socket_bio.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

namespace {

// OpenSSL calls this as a plain function, so the SmtpTls object is fetched from the session, where
// handshake stored it. Without one, OpenSSL's own verdict stands.
int verifyCallback(int preverified, X509_STORE_CTX* store) {
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* tls = ssl ? static_cast<SmtpTls*>(SSL_get_app_data(ssl)) : nullptr;
    return tls ? tls->checkCertificate(preverified, store) : preverified;
}

bool isIpAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

}  // namespace

SmtpTls::~SmtpTls() { cleanup(); }

bool SmtpTls::init() {
    cleanup();
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_) {
        noteTlsError("TLS context");
        return false;
    }
    SSL_CTX_set_default_verify_paths(context_);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, verifyCallback);
    return true;
}

// Returning 1 lets the verification go on, 0 ends the handshake. Only the two self-signed errors
// can be waived; a wrong host name or an expired date is reported with an error code of its own
// and still refuses the certificate.
int SmtpTls::checkCertificate(int preverified, void* storeContext) {
    if (preverified) return 1;
    auto* store = static_cast<X509_STORE_CTX*>(storeContext);
    int error = X509_STORE_CTX_get_error(store);
    bool selfSigned = error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;
    if (selfSigned && acceptSelfSigned_) return 1;
    if (lastError_.empty()) {
        lastError_ = "certificate refused: ";
        lastError_ += X509_verify_cert_error_string(error);
    }
    return 0;
}

void SmtpTls::noteTlsError(const char* what) {
    // The code is read before the queue is emptied. The queue belongs to the thread, and entries
    // left in it would distort what SSL_get_error reports for a later call.
    unsigned long code = ERR_peek_last_error();
    char text[256] = {};
    if (code) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    if (!lastError_.empty()) return;  // the certificate check said why already
    lastError_ = what;
    if (*text) {
        lastError_ += ": ";
        lastError_ += text;
    }
}

SmtpTls::Result SmtpTls::waitFor(int error, int timeoutMs) {
    // The direction comes from OpenSSL's error, not from the caller: a TLS read may have to send
    // first, and a write may have to receive.
    bool readable = error == SSL_ERROR_WANT_READ;
    switch (platform::waitForSocket(fd_, readable, !readable, timeoutMs)) {
    case platform::WaitResult::Ready: return Result::Ok;
    case platform::WaitResult::TimedOut: return Result::TimedOut;
    default: return Result::WaitFailed;
    }
}

SmtpTls::Result SmtpTls::handshake(int fd, const std::string& serverName, bool acceptSelfSigned, int timeoutMs) {
    lastError_.clear();
    // One init serves one handshake: a session left from an earlier attempt, even a failed one,
    // makes this fail until init or cleanup has removed it.
    if (!context_ || session_) return Result::Failed;
    fd_ = fd;
    acceptSelfSigned_ = acceptSelfSigned;
    session_ = SSL_new(context_);
    // Its sends, the alerts a read may answer with among them, never raise SIGPIPE.
    BIO* bio = session_ ? platform::newTlsSocketBio(fd) : nullptr;
    if (!bio) {
        noteTlsError("TLS session");
        return Result::Failed;
    }
    // The session takes over the BIO here, so SSL_free releases it too.
    SSL_set_bio(session_, bio, bio);
    SSL_set_app_data(session_, this);
    SSL_set_mode(session_, SSL_MODE_AUTO_RETRY);
    // An IP address is compared with the address entries of the certificate and is not sent as
    // SNI, which carries host names only.
    if (isIpAddress(serverName)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session_), serverName.c_str());
    } else {
        SSL_set_tlsext_host_name(session_, serverName.c_str());
        SSL_set1_host(session_, serverName.c_str());
    }
    for (;;) {
        int rc = SSL_connect(session_);
        if (rc == 1) return Result::Ok;
        int error = SSL_get_error(session_, rc);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            noteTlsError("TLS handshake");
            return Result::Failed;
        }
        // The time-out bounds each single wait, so a handshake of several rounds may take longer
        // in total.
        if (Result w = waitFor(error, timeoutMs); w != Result::Ok) return w;
    }
}

SmtpTls::Result SmtpTls::write(std::string_view bytes, int timeoutMs) {
    if (!session_) return Result::Failed;
    while (!bytes.empty()) {
        size_t written = 0;
        int rc = SSL_write_ex(session_, bytes.data(), bytes.size(), &written);
        if (rc == 1) {
            bytes.remove_prefix(written);
            continue;
        }
        int error = SSL_get_error(session_, rc);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            noteTlsError("TLS write");
            return Result::Failed;
        }
        // After a wait the loop repeats the write with the same pointer and length, as OpenSSL
        // requires for a retry; bytes only advances after a success.
        if (Result w = waitFor(error, timeoutMs); w != Result::Ok) return w;
    }
    return Result::Ok;
}

SmtpTls::Result SmtpTls::read(std::string& out, int timeoutMs) {
    if (!session_) return Result::Failed;
    bool got = false;
    char piece[1024];
    for (;;) {
        size_t n = 0;
        int rc = SSL_read_ex(session_, piece, sizeof piece, &n);
        if (rc == 1) {
            out.append(piece, n);
            got = true;
            // Decrypted bytes already held by OpenSSL do not make the socket readable, so they are
            // taken before returning. A 3000-byte record arrives as pieces of 1024, 1024 and 952.
            if (SSL_pending(session_) > 0) continue;
            return Result::Ok;
        }
        int error = SSL_get_error(session_, rc);
        // Data gathered before the close is delivered first; the caller sees Closed on its next
        // read.
        if (error == SSL_ERROR_ZERO_RETURN) return got ? Result::Ok : Result::Closed;
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return got ? Result::Ok : Result::Closed;
            noteTlsError("TLS read");
            return Result::Failed;
        }
        if (got) return Result::Ok;
        if (Result w = waitFor(error, timeoutMs); w != Result::Ok) return w;
    }
}

void SmtpTls::cleanup() {
    if (session_) {
        // This sends the closing alert, so the socket must still be open. In CSmtp, tls_ is
        // declared after socket_ and is therefore destroyed before it.
        SSL_shutdown(session_);
        SSL_free(session_);
        session_ = nullptr;
    }
    if (context_) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    ERR_clear_error();
}

/*
 * Sends a mail over SMTP, connecting first when no connection is open. Each exchange goes through
 * command(), which looks up the step's timeouts and expected reply, sends the text and reads the
 * answer into recvBuf_; the EHLO answer left there decides on STARTTLS and the sign-in method, and
 * a challenge is taken from it too. Failures travel as ECSmtp, and Send and connectServer close
 * the connection before passing them on. Two flags steer that closing: connected_ says a QUIT
 * makes sense, inData_ says the server is still reading message text.
 */
#include "messaging/smtp_client.h"

#include "core/base64.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/registry.h"
#include "messaging/smtp_auth.h"
#include "platform/file_access.h"
#include "platform/text_encoding.h"

#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// Limits the TCP connect and, separately, the TLS handshake.
constexpr int kConnectTimeoutSeconds = 180;
constexpr size_t kReplyLimit = 10239;
constexpr long long kMessageLimitKiB = 5120;
// A multiple of 3, so only a file's last piece can need Base64 padding. 54 bytes give 72
// characters, within MIME's limit of 76 a line.
constexpr size_t kAttachmentPiece = 54;
constexpr size_t kAttachmentBlock = 5120;
constexpr size_t kBodyBlock = 8192;

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

uint16_t mailServicePort() {
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // A zero return only means that the lookup itself worked; found stays null when there is no
    // such service, so both are tested. The port comes in network byte order.
    if (getservbyname_r("mail", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
        return ntohs(static_cast<uint16_t>(found->s_port));
    return 25;
}

// Appends one body line as lines of the message: converted to UTF-8, split at any line
// break it holds, and with a leading '.' doubled so no line can end the message early.
void appendBodyLine(std::string& out, const std::string& line) {
    std::string text = platform::win1252ToUtf8(line);
    size_t start = 0;
    for (;;) {
        size_t brk = text.find_first_of("\r\n", start);
        std::string_view piece(text.data() + start, (brk == std::string::npos ? text.size() : brk) - start);
        if (!piece.empty() && piece.front() == '.') out += '.';
        out += piece;
        out += "\r\n";
        if (brk == std::string::npos) return;
        // CR LF counts as one break, a lone CR or LF as one too; taking CR LF as two would add an
        // empty line.
        start = brk + (text.compare(brk, 2, "\r\n") == 0 ? 2 : 1);
        // A break at the very end has already been written with its piece, so no empty line
        // follows it.
        if (start == text.size()) return;
    }
}

std::string recipientList(const std::vector<CSmtp::Recipient>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += list[i].name;
        out += '<';
        out += list[i].address;
        out += '>';
    }
    return out;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

CSmtp::CSmtp() = default;

// disconnectServer handles a failed QUIT itself, so that ECSmtp does not leave the destructor.
CSmtp::~CSmtp() {
    disconnectServer();
    tls_.cleanup();
}

// Only stores the values; the connection is made by Send. Port 0 is resolved when connecting.
void CSmtp::setServer(const std::string& name, uint16_t port) {
    server_ = name;
    port_ = port;
}

namespace {
// Address and name are written into header lines, and the address into RCPT TO as well, so a line
// break in either would begin a new header or command. A null name counts as empty; a null address
// throws.
void addTo(std::vector<CSmtp::Recipient>& list, const char* address, const char* name) {
    if (!address) throw ECSmtp(SMTP_NO_RECIPIENT_ADDRESS);
    std::string n = name ? name : "";
    if (hasLineBreak(address) || hasLineBreak(n)) throw ECSmtp(SMTP_LINE_BREAK_IN_HEADER);
    list.push_back({std::move(n), address});
}
}  // namespace

void CSmtp::addRecipient(const char* address, const char* name) { addTo(to_, address, name); }
void CSmtp::addCcRecipient(const char* address, const char* name) { addTo(cc_, address, name); }
void CSmtp::addBccRecipient(const char* address, const char* name) { addTo(bcc_, address, name); }

const std::string& CSmtp::messageLine(size_t index) const {
    if (index >= lines_.size()) throw ECSmtp(SMTP_LINE_OUT_OF_RANGE);
    return lines_[index];
}

// ---- sending and receiving -------------------------------------------------------------

void CSmtp::sendBuffer(SmtpStep step, std::string_view text) {
    int timeoutMs = findSmtpCommand(step).sendTimeoutSeconds * 1000;
    // With TLS active every result returns or throws, so the text never falls through to the bare
    // socket below.
    if (tls_.active()) {
        switch (tls_.write(text, timeoutMs)) {
        case SmtpTls::Result::Ok: return;
        case SmtpTls::Result::TimedOut: throw ECSmtp(SMTP_NOT_RESPONDING);
        case SmtpTls::Result::WaitFailed: throw ECSmtp(SMTP_WAIT_FAILED);
        default: logWrite(LOG_ERROR, QV_HERE, __LINE__, tls_.lastError()); throw ECSmtp(SMTP_TLS_FAILED);
        }
    }
    switch (socket_.sendAll(text, timeoutMs)) {
    case platform::TcpSocket::Status::Ok: return;
    case platform::TcpSocket::Status::TimedOut: throw ECSmtp(SMTP_NOT_RESPONDING);
    case platform::TcpSocket::Status::WaitFailed: throw ECSmtp(SMTP_WAIT_FAILED);
    default: throw ECSmtp(SMTP_SEND_FAILED);
    }
}

void CSmtp::receiveChunk(const SmtpCommandEntry& row, std::string& working) {
    int timeoutMs = row.replyTimeoutSeconds * 1000;
    if (tls_.active()) {
        switch (tls_.read(working, timeoutMs)) {
        case SmtpTls::Result::Ok: return;
        case SmtpTls::Result::TimedOut: throw ECSmtp(SMTP_NOT_RESPONDING);
        case SmtpTls::Result::WaitFailed: throw ECSmtp(SMTP_WAIT_FAILED);
        case SmtpTls::Result::Closed: throw ECSmtp(SMTP_SERVER_CLOSED);
        default: logWrite(LOG_ERROR, QV_HERE, __LINE__, tls_.lastError()); throw ECSmtp(SMTP_TLS_FAILED);
        }
    }
    char chunk[4096];
    size_t got = 0;
    switch (socket_.receiveSome(chunk, sizeof chunk, got, timeoutMs)) {
    case platform::TcpSocket::Status::Ok: working.append(chunk, got); return;
    case platform::TcpSocket::Status::TimedOut: throw ECSmtp(SMTP_NOT_RESPONDING);
    case platform::TcpSocket::Status::WaitFailed: throw ECSmtp(SMTP_WAIT_FAILED);
    case platform::TcpSocket::Status::Closed: throw ECSmtp(SMTP_SERVER_CLOSED);
    default: throw ECSmtp(SMTP_RECV_FAILED);
    }
}

// A reply may arrive in pieces or have several lines, so chunks are gathered until
// completeSmtpReply finds a code other than 0. The size limit ends the loop for a server that
// never completes its reply.
int CSmtp::readReply(SmtpStep step) {
    const SmtpCommandEntry& row = findSmtpCommand(step);
    std::string working;
    int code = 0;
    while (code == 0) {
        receiveChunk(row, working);
        if (working.size() > kReplyLimit) throw ECSmtp(SMTP_REPLY_TOO_LONG);
        code = completeSmtpReply(working.data(), working.size());
    }
    // Stored before the code is compared, so after a refusal recvBuf_ holds the refusing reply;
    // connectServer looks for 530 there.
    recvBuf_ = std::move(working);
    if (code != row.expectedReply) throw ECSmtp(row.errorCode);
    return code;
}

// An empty text only reads, as for the greeting, which the server sends unasked. A step with a
// reply timeout of 0 only sends.
void CSmtp::command(SmtpStep step, std::string_view text) {
    if (!text.empty()) sendBuffer(step, text);
    if (findSmtpCommand(step).replyTimeoutSeconds > 0) readReply(step);
}

// ---- connecting --------------------------------------------------------------------------

void CSmtp::connectServer(const std::string& server, uint16_t port) {
    try {
        if (port == 0) port = mailServicePort();
        using Status = platform::TcpSocket::Status;
        switch (socket_.connect(server, port, kConnectTimeoutSeconds * 1000)) {
        case Status::Ok: break;
        case Status::NoSocket: throw ECSmtp(SMTP_NO_SOCKET);
        case Status::HostNotFound: throw ECSmtp(SMTP_HOST_NOT_FOUND);
        case Status::TimedOut: throw ECSmtp(SMTP_NOT_RESPONDING);
        case Status::WaitFailed: throw ECSmtp(SMTP_WAIT_FAILED);
        default: throw ECSmtp(SMTP_CONNECT_FAILED);
        }
        command(SmtpStep::Greeting, {});
        sendEhlo();
        // SMTP_STARTTLS insists: requestStartTls throws when the server does not offer it.
        // SMTP_STARTTLS_WHEN_OFFERED goes on in plain text in that case.
        const bool startTls = security_ == SMTP_STARTTLS || (security_ == SMTP_STARTTLS_WHEN_OFFERED &&
                                                             hasEsmtpKeyword(recvBuf_.c_str(), "STARTTLS"));
        if (startTls) {
            // Done before STARTTLS is sent, so a failure here still leaves a plain stream on which
            // QUIT can be exchanged.
            if (!tls_.init()) {
                logWrite(LOG_ERROR, QV_HERE, __LINE__, tls_.lastError());
                throw ECSmtp(SMTP_TLS_FAILED);
            }
            requestStartTls();
            // The server forgets the first EHLO once TLS is up and may now offer other sign-in
            // methods. The new reply replaces recvBuf_, which the AUTH test below reads.
            sendEhlo();
        }
        if (hasEsmtpKeyword(recvBuf_.c_str(), "AUTH")) {
            // When TLS was optional and did not come about, the login is not sent in plain text;
            // the connection fails instead.
            if (security_ == SMTP_STARTTLS_WHEN_OFFERED && !tls_.active() && !login_.empty())
                throw ECSmtp(SMTP_LOGIN_NEEDS_TLS);
            signIn();
        }
    } catch (const ECSmtp&) {
        // After a 530 reply the connection is dropped without QUIT.
        if (recvBuf_.compare(0, 3, "530") == 0) connected_ = false;
        disconnectServer();
        throw;
    }
}

void CSmtp::sendEhlo() {
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even if it
    // was cut.
    if (gethostname(host, sizeof host - 1) != 0) throw ECSmtp(SMTP_HOSTNAME_FAILED);
    localHostName_ = host;
    command(SmtpStep::Ehlo, "EHLO " + (localHostName_.empty() ? std::string("domain") : localHostName_) + "\r\n");
    // Set only once the server accepted EHLO; a failure before the first EHLO reply therefore
    // closes without QUIT.
    connected_ = true;
}

void CSmtp::requestStartTls() {
    if (!hasEsmtpKeyword(recvBuf_.c_str(), "STARTTLS")) throw ECSmtp(SMTP_NO_STARTTLS);
    command(SmtpStep::StartTls, "STARTTLS\r\n");
    tlsHandshake();
}

void CSmtp::tlsHandshake() {
    // Stays 0 when the registry does not open, so a self-signed certificate is then not accepted.
    unsigned char acceptSelfSigned = 0;
    if (openRegKey()) {
        readRegByte(kSmtpAcceptSelfSignedValue, acceptSelfSigned);
        closeRegKey();
    }
    SmtpTls::Result r = tls_.handshake(socket_.fd(), server_, acceptSelfSigned != 0, kConnectTimeoutSeconds * 1000);
    if (r == SmtpTls::Result::Ok) return;
    // No QUIT on a stream whose TLS set-up broke off.
    connected_ = false;
    tls_.cleanup();
    if (r == SmtpTls::Result::TimedOut) throw ECSmtp(SMTP_NOT_RESPONDING);
    if (r == SmtpTls::Result::WaitFailed) throw ECSmtp(SMTP_WAIT_FAILED);
    DebugLog("TLS with %s failed: %s", server_.c_str(), tls_.lastError().c_str());
    logWrite(LOG_ERROR, QV_HERE, __LINE__, "TLS with " + server_ + " failed: " + tls_.lastError());
    throw ECSmtp(SMTP_TLS_FAILED);
}

// ---- signing in --------------------------------------------------------------------------

void CSmtp::signIn() {
    if (login_.empty()) throw ECSmtp(SMTP_NO_LOGIN);
    if (password_.empty()) throw ECSmtp(SMTP_NO_PASSWORD);
    if (hasEsmtpKeyword(recvBuf_.c_str(), "LOGIN")) authLogin();
    else if (hasEsmtpKeyword(recvBuf_.c_str(), "PLAIN")) authPlain();
    else if (hasEsmtpKeyword(recvBuf_.c_str(), "CRAM-MD5")) authCramMd5();
    else if (hasEsmtpKeyword(recvBuf_.c_str(), "DIGEST-MD5")) authDigestMd5();
    else throw ECSmtp(SMTP_NO_AUTH_METHOD);
}

void CSmtp::authLogin() {
    command(SmtpStep::AuthLogin, "AUTH LOGIN\r\n");
    command(SmtpStep::UserName, base64_encode(login_) + "\r\n");
    command(SmtpStep::Password, base64_encode(password_) + "\r\n");
}

void CSmtp::authPlain() {
    std::string message;
    // The leading zero byte stands for an empty authorization identity, and the second separates
    // login from password. They are added as characters because a string literal would end at
    // them.
    message += '\0';
    message += login_;
    message += '\0';
    message += password_;
    command(SmtpStep::AuthPlain, "AUTH PLAIN " + base64_encode(message) + "\r\n");
}

void CSmtp::authCramMd5() {
    command(SmtpStep::AuthCramMd5, "AUTH CRAM-MD5\r\n");
    // Skips the code and its separator: in "334 abcd" the challenge starts at index 4. The min
    // keeps substr within a shorter reply, which gives an empty challenge.
    std::string challenge = base64_decode(std::string_view(recvBuf_).substr(std::min<size_t>(4, recvBuf_.size())));
    command(SmtpStep::Password, base64_encode(cramMd5Answer(login_, password_, challenge)) + "\r\n");
}

void CSmtp::authDigestMd5() {
    command(SmtpStep::AuthDigestMd5, "AUTH DIGEST-MD5\r\n");
    std::string challenge = base64_decode(std::string_view(recvBuf_).substr(std::min<size_t>(4, recvBuf_.size())));
    std::string peer = socket_.peerAddress();
    if (peer.empty()) throw ECSmtp(SMTP_NO_PEER_ADDRESS);
    char cnonce[32];
    std::snprintf(cnonce, sizeof cnonce, "%llx", static_cast<unsigned long long>(std::time(nullptr)));
    // The service name and the server's numeric peer address form the digest-uri, which is hashed
    // as well as sent.
    std::string answer = digestMd5Answer(login_, password_, challenge, "smtp/" + peer, cnonce);
    command(SmtpStep::DigestMd5Response, base64_encode(answer) + "\r\n");
    // The server's reply to the digest answer is itself a challenge step, so an empty line is sent
    // to finish the exchange.
    command(SmtpStep::Password, "\r\n");
}

// ---- the message -------------------------------------------------------------------------

void CSmtp::checkHeaderTexts() const {
    for (const std::string* text : {&senderAddress_, &senderName_, &subject_, &xMailer_, &replyTo_})
        if (hasLineBreak(*text)) throw ECSmtp(SMTP_LINE_BREAK_IN_HEADER);
    for (const std::string& path : attachments_)
        if (hasLineBreak(path)) throw ECSmtp(SMTP_LINE_BREAK_IN_HEADER);
}

// Bcc recipients are deliberately absent from the result; they appear only in Send's RCPT TO
// commands. With attachments the text also opens the first MIME part, so the blank line at the end
// closes that part's headers instead of the message's.
std::string CSmtp::composeHeader() const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) throw ECSmtp(SMTP_NO_TIME);
    char date[80];
    std::snprintf(date, sizeof date, "Date: %d %s %d %d:%d:%d\r\n", local.tm_mday, kMonths[local.tm_mon],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    if (senderAddress_.empty()) throw ECSmtp(SMTP_NO_SENDER);

    std::string h = date;
    h += "From: " + senderName_ + " <" + senderAddress_ + ">\r\n";
    if (!xMailer_.empty()) h += "X-Mailer: " + xMailer_ + "\r\n";
    if (!replyTo_.empty()) h += "Reply-To: " + replyTo_ + "\r\n";
    if (priority_ == 3) h += "X-Priority: 3 (Normal)\r\n";
    h += "To: " + recipientList(to_) + "\r\n";
    if (!cc_.empty()) h += "Cc: " + recipientList(cc_) + "\r\n";
    h += subject_.empty() ? std::string("Subject:  \r\n") : "Subject: " + subject_ + "\r\n";
    h += "MIME-Version: 1.0\r\n";
    if (attachments_.empty()) {
        h += "Content-type: text/plain; charset=\"UTF-8\"\r\n";
        h += "Content-Transfer-Encoding: 7bit\r\n";
    } else {
        h += "Content-Type: multipart/mixed; boundary=\"";
        h += kSmtpBoundary;
        h += "\"\r\n\r\n--";
        h += kSmtpBoundary;
        h += "\r\nContent-type: text/plain; charset=UTF-8\r\n";
        h += "Content-Transfer-Encoding: 7bit\r\n";
    }
    h += "\r\n";
    return h;
}

void CSmtp::sendBody() {
    std::string block;
    // A message without lines still gets a body of one blank.
    if (lines_.empty()) block = " \r\n";
    for (const std::string& line : lines_) {
        appendBodyLine(block, line);
        // Tested after a whole line was added, so a block can exceed kBodyBlock by the length of
        // that line.
        if (block.size() >= kBodyBlock) {
            sendBuffer(SmtpStep::DataBlock, block);
            block.clear();
        }
    }
    if (!block.empty()) sendBuffer(SmtpStep::DataBlock, block);
}

void CSmtp::sendAttachments() {
    long long totalBytes = 0;
    for (const std::string& path : attachments_) {
        size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // The delimiter must begin a line, which holds because the body and each attachment's data
        // end with CR LF.
        std::string part = "--";
        part += kSmtpBoundary;
        part += "\r\nContent-Type: application/x-msdownload; name=\"" + name + "\"\r\n";
        part += "Content-Transfer-Encoding: base64\r\n";
        part += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        sendBuffer(SmtpStep::DataBlock, part);

        std::unique_ptr<FILE, FileCloser> file(platform::openFile(path, "rb"));
        struct stat info {};
        // Opening a directory for reading can succeed, so the file type is checked as well. This
        // comes after the part header went out; Send answers the exception by dropping the
        // connection.
        if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) throw ECSmtp(SMTP_FILE_NOT_FOUND);
        totalBytes += info.st_size;
        // Counts the files' own bytes over all attachments, before Base64 enlarges them. The
        // division rounds down, so 5,243,903 bytes still pass and 5,243,904 do not.
        if (totalBytes / 1024 > kMessageLimitKiB) throw ECSmtp(SMTP_MESSAGE_TOO_BIG);

        std::string block;
        size_t taken = 0;
        unsigned char piece[kAttachmentPiece];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, file.get())) > 0) {
            block += base64_encode(piece, n);
            block += "\r\n";
            // Counts file bytes plus the line ending, not the Base64 length: a full piece adds 56,
            // so a block goes out after 92 pieces, with 92 * 74 = 6808 characters.
            taken += n + 2;
            if (taken >= kAttachmentBlock) {
                sendBuffer(SmtpStep::DataBlock, block);
                block.clear();
                taken = 0;
            }
        }
        // fread returns 0 both at the end and on an error; without this test a file that broke off
        // would be sent as if complete.
        if (std::ferror(file.get())) throw ECSmtp(SMTP_FILE_NOT_FOUND);
        if (!block.empty()) sendBuffer(SmtpStep::DataBlock, block);
    }
    // The two dashes after the boundary mark the end of the last part.
    if (!attachments_.empty()) sendBuffer(SmtpStep::DataBlock, std::string("\r\n--") + kSmtpBoundary + "--\r\n");
}

void CSmtp::Send() {
    if (senderAddress_.empty()) throw ECSmtp(SMTP_NO_SENDER);
    checkHeaderTexts();
    // An open connection is used again, so several messages can follow one sign-in. This stands
    // outside the try because connectServer closes up after its own failures.
    if (!socket_.isOpen()) connectServer(server_, port_);
    try {
        command(SmtpStep::MailFrom, "MAIL FROM:<" + senderAddress_ + ">\r\n");
        for (const auto* list : {&to_, &cc_, &bcc_})
            for (const Recipient& r : *list) command(SmtpStep::RcptTo, "RCPT TO:<" + r.address + ">\r\n");
        command(SmtpStep::Data, "DATA\r\n");
        // From the server's consent to DATA until it accepts the final dot, any exception leaves
        // this set and makes disconnectServer skip QUIT.
        inData_ = true;
        DebugLog("Send data");
        sendBuffer(SmtpStep::DataBlock, composeHeader());
        sendBody();
        sendAttachments();
        command(SmtpStep::EndOfData, "\r\n.\r\n");
        inData_ = false;
    } catch (const ECSmtp&) {
        disconnectServer();
        throw;
    }
}

// Can be called repeatedly: the flags are cleared and the socket closed, so a second call sends
// nothing.
void CSmtp::disconnectServer() {
    // Inside the message text a QUIT would be taken as text: just drop the connection, so
    // the server discards the unfinished message.
    if (inData_) connected_ = false;
    inData_ = false;
    if (connected_ && socket_.isOpen()) {
        try {
            command(SmtpStep::Quit, "QUIT\r\n");
        } catch (const ECSmtp& e) {
            // A failed QUIT is only logged, so it cannot replace the error that Send or
            // connectServer is about to rethrow.
            DebugLog("SMTP QUIT: %s", e.getErrorText().c_str());
        }
    }
    connected_ = false;
    tls_.cleanup();
    socket_.close();
}

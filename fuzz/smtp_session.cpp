// A mail server's replies: one message goes over SMTP to a stand-in server on this machine
// that answers each command (and the message after DATA) with the next piece of the input
// (pieces cut at 0x1E bytes; the first is the greeting). Each piece is also read as an AUTH
// challenge of CRAM-MD5 and DIGEST-MD5, which only a server that gave TLS would reach.

#include "fuzz_peers.h"
#include "fuzz_support.h"

#include "core/base64.h"
#include "messaging/send_email.h"
#include "messaging/smtp_auth.h"
#include "messaging/smtp_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    std::vector<std::string> pieces = qvfuzz::piecesOf(qvfuzz::textOf(data, size));
    for (const std::string& piece : pieces) {
        const std::string challenge = base64_decode(std::string_view(piece).substr(std::min<size_t>(4, piece.size())));
        (void)cramMd5Answer("fuzz", "secret", challenge);
        try {
            (void)digestMd5Answer("fuzz", "secret", challenge, "smtp/127.0.0.77", "0123abcd");
        } catch (const ECSmtp&) {
        }
    }
    qvfuzz::LineStandIn& server = qvfuzz::LineStandIn::instance();
    server.serve(std::move(pieces), qvfuzz::LineFraming::Smtp, true);
    EmailSettings settings;
    settings.server = server.address();
    settings.port = server.port();
    settings.from = "timer@example.org";
    settings.subject = "Results";
    settings.cc = {"coach@example.org"};
    if (size > 0 && (data[0] & 1)) {
        settings.user = "timer";
        settings.password = "fuzz-password";
    }
    (void)sendEmail(settings, {"runner@example.org"}, {"Finish: 0:21:33", ".", "..x"}, std::string());
    server.finish();
    return 0;
}

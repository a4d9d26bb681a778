// SendGrid's reply to a message it refuses: the message goes through the SendGrid route to a
// stand-in server on this machine, whose reply is the input ("HTTP nnn\n" first for another
// status than 400); the reason the sender keeps is read from it.

#include "fuzz_peers.h"
#include "fuzz_support.h"

#include "messaging/send_email.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    qvfuzz::HttpPiece reply = qvfuzz::httpPieceOf(qvfuzz::textOf(data, size));
    if (reply.status == 200) reply.status = 400;
    (void)sendGridErrorMessage(reply.body);
    qvfuzz::HttpStandIn::instance().serve({reply});
    EmailSettings settings;
    settings.server = "smtp.sendgrid.example";
    settings.from = "timer@example.org";
    settings.subject = "Results";
    settings.apiKey = "fuzz-key";
    settings.sendGridUrl = qvfuzz::HttpStandIn::instance().base();
    (void)sendGridMail(settings, {"runner@example.org"}, {"Finish: 0:21:33"});
    return 0;
}

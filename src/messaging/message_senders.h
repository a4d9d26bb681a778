#pragma once
// The process's two sender threads fed by listings: the e-mail thread (EMailsThread) and the
// text-message thread (SMSThread). A listing run hands over its output and goes on: the
// output is cut into messages here, on the run's thread, each address or number checked, and
// the messages queued as one batch. Missing or unusable settings refuse the whole run before
// anything is queued; the text says why, for the person who ran the listing.
//
// Closing the race stops both threads (stopMessageSenders): when messages are still waiting,
// the user chooses between sending them first and dropping them.

#include "messaging/send_email.h"
#include "messaging/sender_thread.h"

#include <string>
#include <vector>

// Messages each thread holds at most.
inline constexpr size_t kSenderQueueCapacity = 20000;

struct [[nodiscard]] SenderHandOff {
    bool accepted = false;
    // Why not, when refused.
    std::string message;
};

// One message to the listing's own addresses (EMAIL TO with addresses, CC, BCC): the lines
// of bodyFile (when given) as its body; the settings' attachment path is attached when
// their attach flag is set, else its lines follow the body.
SenderHandOff mailListingOutput(EmailSettings settings, const std::vector<std::string>& to, const std::string& bodyFile,
                                const std::string& listing);
// One message per record (EMAIL TO with a field): the output's marker blocks, each to its
// record's address. The batch ends at its first failed message.
SenderHandOff mailListingRecords(EmailSettings settings, const std::string& outputFile, const std::string& listing);
// One text message per SMS DESTINATION marker of the output, through the race's gateway. A
// failed message does not end the batch.
SenderHandOff textListingRecords(const std::string& outputFile, const std::string& listing);

// One text message with the text to each of a record's numbers, through the race's gateway.
// An unusable number is dropped (logged by the record), the others go.
SenderHandOff textToNumbers(int record, const std::string& text, const std::vector<std::string>& numbers,
                            const std::string& source);
// One e-mail with the lines as its body to a record's address, without attachment.
SenderHandOff mailToAddress(EmailSettings settings, int record, const std::string& address,
                            const std::vector<std::string>& lines, const std::string& source);

// The race stopper: asks whether waiting messages go out first or are dropped, then ends
// both threads and waits for them.
void stopMessageSenders();

// The e-mail sender thread.
class EMailsThread : public SenderThread {
public:
    EMailsThread() : SenderThread({"E-mail", "Done sending e-mail"}, kSenderQueueCapacity) {}
};
// The text-message sender thread.
class SMSThread : public SenderThread {
public:
    SMSThread() : SenderThread({"Text message", "Done sending text messages"}, kSenderQueueCapacity) {}
};

EMailsThread& emailsThread();
SMSThread& smsThread();

#pragma once
// The e-mail and text-message hand-offs of a listing run. A run whose output goes by e-mail
// (EMAIL TO with addresses, or EMAIL TO with a field for one message per record) or by text
// message (SMS DESTINATION) hands its finished output to a sender thread of the messaging
// layer and goes on; a refusal (settings missing, a sender busy) is told to the person who
// ran the listing. The senders are reached through these hooks, which the program's start-up
// wiring fills; without them such output goes nowhere.

#include "listing/prt_ctl.h"

#include <functional>
#include <string>

class ListingHost;

struct MessageHandOff {
    bool accepted = false;
    // Why not, when refused.
    std::string message;
};

struct MessageHandOffHooks {
    // Each takes the run's print control, its output file and the listing's name.
    // One message with the output to the listing's own addresses.
    std::function<MessageHandOff(const PrtCtl&, const std::string& outputFile, const std::string& listing)>
        mailToAddresses;
    // One e-mail per record block of the output.
    std::function<MessageHandOff(const PrtCtl&, const std::string& outputFile, const std::string& listing)>
        mailPerRecord;
    // One text message per SMS destination marker of the output.
    std::function<MessageHandOff(const PrtCtl&, const std::string& outputFile, const std::string& listing)>
        textPerRecord;
};
MessageHandOffHooks& messageHandOffHooks();

enum class MessageRoute {
    None,     // the output is not for a sender
    Handed,   // handed to a sender
    Refused,  // for a sender, which refused it (the host was told)
};

// Routes a finished run's output to a sender when its print control asks for one. The output
// is the temporary output file when it exists, else the print control's destination.
MessageRoute handOffMessages(ListingHost& host, PrtCtl& prt, const std::string& tmpFile, bool editorRun,
                             const std::string& listing);

#pragma once
// The e-mail and text-message hand-offs of a listing run. A run whose output goes by e-mail
// (EMAIL TO with addresses, or EMAIL TO with a field for one message per record) or by text
// message (SMS DESTINATION) hands its finished output to a sender thread of the messaging
// layer and goes on; a refusal (settings missing, a sender busy) is told to the person who
// ran the listing. The senders are reached through ListingOutputs, which the program's
// start-up wiring installs; without them such output goes nowhere.

#include "listing/listing_outputs.h"
#include "listing/prt_ctl.h"

#include <string>

class ListingHost;

enum class MessageRoute {
    None,     // the output is not for a sender
    Handed,   // handed to a sender
    Refused,  // for a sender, which refused it (the host was told)
};

// Routes a finished run's output to a sender when its print control asks for one. The output
// is the temporary output file when it exists, else the print control's destination.
MessageRoute handOffMessages(ListingHost& host, PrtCtl& prt, const std::string& tmpFile, bool editorRun,
                             const std::string& listing);

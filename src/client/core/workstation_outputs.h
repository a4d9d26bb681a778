#pragma once
// Where the workstation's announcer sends a runner it looked up: text messages go to the
// server ("sendSMS"), which sends them with its own provider settings; the workstation sends
// no e-mail of its own. The program's start-up installs it behind listingOutputs().

#include "listing/listing_outputs.h"

#include <functional>
#include <string>
#include <vector>

class TCPClient;

// "sendSMS|text|number": true when the server answered "ACK". A separator or line break in
// the text or the number is sent as a blank, so that it cannot add fields to the request.
[[nodiscard]] bool sendSMS(TCPClient& link, const std::string& text, const std::string& number);

class WorkstationListingOutputs : public ListingOutputs {
public:
    // `link` gives the link to the server while there is one.
    // Without `link` no text message is sent.
    explicit WorkstationListingOutputs(std::function<TCPClient*()> link = {}) : link_(std::move(link)) {}

    // One "sendSMS" per number; a message the server refused is told through the link.
    std::optional<std::string> sendTexts(int record, const std::string& text,
                                         const std::vector<std::string>& numbers) override;

private:
    std::function<TCPClient*()> link_;
};

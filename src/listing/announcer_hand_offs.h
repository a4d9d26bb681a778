#pragma once
// Where the announcer sends a runner it looked up, besides its own window: a label on the
// printer (DESTINATION label printer), a text message to each number of the listing's SMS
// DESTINATION fields, and an e-mail to the address of its EMAIL TO field. The start-up wiring
// fills these hooks; without them nothing is sent. Called on the UI thread; a hook hands the
// message over and returns at once.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PrtCtl;

struct AnnouncerHandOffHooks {
    // Prints the text on a label with the print control's font and orientation.
    std::function<void(const std::string& text, const PrtCtl& prt)> printLabel;
    // Sends the text to each number of the record; why not, when refused (nothing was sent).
    std::function<std::optional<std::string>(int record, const std::string& text,
                                             const std::vector<std::string>& numbers)>
        sendTexts;
    // Sends one e-mail with the body to the record's address, with the print control's mail
    // settings; why not, when refused.
    std::function<std::optional<std::string>(int record, const std::string& body, const std::string& address,
                                             const PrtCtl& prt)>
        sendMail;
};
AnnouncerHandOffHooks& announcerHandOffHooks();

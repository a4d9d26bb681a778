#pragma once
// A listing's PDF or text output posted to Pellmark, each file filed under one results race
// (sub-event) of the event: "v1/events/<event>/results/races/<sub-event>/files/pdf" or
// "/files/text", the file's bytes as the whole body with its content type and the Bearer
// token. PDFs go byte for byte; a text file goes up to its first NUL byte.

#include "online/clients/service_client.h"

#include <string>
#include <string_view>
#include <vector>

enum class PellmarkFileKind { Pdf, Text };

struct PellmarkFilesOutcome {
    OnlineStatus status = OnlineStatus::NotAvailable;
    int filesSent = 0;    // files the service took
    std::string message;  // for the user when not Ok
};

// The text of a refusal in a Pellmark reply ("message", "error" or "errors"[0]); "" when none.
// Never throws.
std::string pellmarkReplyMessage(std::string_view reply);

// The sub-event of each file: the listing's ids one to one, or the last id for every file
// when the listing named none. False (with the reason) when the lists do not pair up: more
// files than ids is never filled in with a guess.
[[nodiscard]] bool pairPellmarkSubEvents(size_t files, const std::vector<int>& ids, int lastId,
                                         std::vector<int>& paired, std::string& message);

// Posts the files in order for the Pellmark event through its signed-in client; stops at the
// first file that cannot be read or that the service refuses.
PellmarkFilesOutcome postPellmarkFiles(ServiceClient& client, const std::string& eventId, PellmarkFileKind kind,
                                       const std::vector<std::string>& files, const std::vector<int>& subEventIds);

#pragma once
// The messages of a listing's output for its per-record senders. The output carries marker
// lines (core/sender_markers.h); the lines above a marker, back to the previous one, are its
// record's message. Addresses and numbers from entrants' fields are checked here, one by one:
// a refused one is logged by its record number (never the value itself) and its message is
// dropped, and the others go on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One message to one recipient.
struct OutgoingMessage {
    // The record whose field gave the address; 0 for the listing's own addresses.
    int record = 0;
    // The e-mail address, or the phone number's digits.
    std::string to;
    // E-mail: the body lines. Text message: one line, the text.
    std::vector<std::string> lines;
};

// The result of one send. Nothing counts as sent before the server or provider accepted it;
// reason says why not, in a form that may be logged.
struct [[nodiscard]] SendOutcome {
    bool sent = false;
    std::string reason;
};

// Why an e-mail address cannot be used (blanks around it are ignored); nullopt when it can.
// Refused: line breaks and other control characters, blanks, several addresses, anything
// but one plain ASCII address of the form local@domain.
std::optional<std::string> emailAddressProblem(std::string_view address);
// Why a phone number as a listing wrote it cannot be used; nullopt when it can. Allowed are
// digits and the blanks, dashes, brackets, dots and '+' that people write between them;
// 8 to 15 digits.
std::optional<std::string> phoneNumberProblem(std::string_view number);
// The digits of a number.
std::string phoneDigits(std::string_view number);

// The lines of a listing's output file (whole lines, line ends removed); nullopt when it
// cannot be read.
std::optional<std::vector<std::string>> readOutputLines(const std::string& path);

struct CutOutput {
    std::vector<OutgoingMessage> messages;
    // Markers whose address or number was refused.
    int refused = 0;
};
// One e-mail per EMAIL marker with a usable address. `method` names the caller in the log.
CutOutput cutEmailBlocks(const std::vector<std::string>& lines, const char* method);
// One text message per SMS marker with a usable number: the text is the block's lines joined
// without a separator, and consecutive markers share one block.
CutOutput cutSmsBlocks(const std::vector<std::string>& lines, const char* method);

// The reason text of a failure with every occurrence of the given texts (addresses, numbers,
// secrets) and every run of seven or more digits masked, cut to 300 characters: safe to log.
std::string loggableReason(std::string reason, const std::vector<std::string>& privateTexts);

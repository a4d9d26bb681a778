#pragma once
// The marker lines that a listing writes into its output for the per-record senders: at the
// end of each page, one line for the e-mail sender ("<EMAIL address > #record") or one line
// per text-message destination ("<SMS number > #record"). The lines above a marker, back to
// the previous marker, are that record's message. The record number lets the sender name the
// record whose address it refuses without writing the address itself anywhere.
//
// A marker is always one line: a value holding a line break or another control character is
// written with each such character as 0x7F, which no address or number may hold, so the
// sender refuses it instead of reading part of it as text.

#include <optional>
#include <string>
#include <string_view>

enum class SenderMarkerKind { Email, Sms };

struct SenderMarker {
    SenderMarkerKind kind = SenderMarkerKind::Email;
    // The address or number as the listing found it (trailing blanks removed); may be empty.
    std::string value;
    // The record whose field gave the value; 0 when the line carries none.
    int record = 0;
    // The line begins like a marker but is not one as written here: it still ends its
    // block, and the block is not sent.
    bool malformed = false;
};

// The marker line, without a line end.
std::string senderMarkerLine(SenderMarkerKind kind, std::string_view value, int record);

// The marker that the line holds; nullopt for a line of text. The line end (CR, LF) must
// already be gone.
std::optional<SenderMarker> parseSenderMarker(std::string_view line);

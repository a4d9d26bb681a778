/*
 * Turns the lines of a listing's output into addressed messages and prepares failure texts for the
 * log. The lines from readOutputLines go to cutEmailBlocks or cutSmsBlocks, which collect ordinary
 * lines until parseSenderMarker finds a marker of their own kind, then check its value with
 * emailAddressProblem or phoneNumberProblem. A usable value yields a message; a bad one is counted
 * and logged. Lines after the last marker belong to no message.
 */
#include "messaging/outgoing_messages.h"

#include "core/event_log.h"
#include "core/sender_markers.h"

#include <cctype>
#include <fstream>

namespace {

// Strips spaces only; a tab stays and is then refused by hasControl. The result is a view into the
// caller's text, which must outlive it.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool hasControl(std::string_view text) {
    for (char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and count as below 0x20
        // without this cast.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

bool isAtext(char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos);
}

bool validLocalPart(std::string_view local) {
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
    for (size_t i = 0; i < local.size(); ++i) {
        if (local[i] == '.') {
            // Reading local[i + 1] stays in range: a dot in last place was refused above, so a dot
            // found here has a successor.
            if (local[i + 1] == '.') return false;
        } else if (!isAtext(local[i])) {
            return false;
        }
    }
    return true;
}

// Checks label by label: "mail.example.org" gives mail, example and org. Two dots in a row or a
// dot at either end leave an empty label and are refused; a name without a dot passes as one
// label.
bool validDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > 253) return false;
    size_t start = 0;
    for (;;) {
        size_t dot = domain.find('.', start);
        std::string_view label =
            domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            auto u = static_cast<unsigned char>(c);
            if (u >= 0x80 || !(std::isalnum(u) || c == '-')) return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

std::string recordText(int record) { return record > 0 ? "record " + std::to_string(record) : "a record"; }

void logRefusal(const char* method, const char* what, const SenderMarker& marker, const std::string& problem) {
    logWrite(
        LOG_WARNING, method, __LINE__,
        std::string(what) + " of " + recordText(marker.record) + " refused: " + problem + "; its message is not sent");
}

}  // namespace

std::optional<std::string> emailAddressProblem(std::string_view address) {
    address = trimBlanks(address);
    if (address.empty()) return "no address";
    if (hasControl(address)) return "it holds a line break or another control character";
    if (address.find_first_of(" ,;") != std::string_view::npos) return "it holds blanks or several addresses";
    if (address.size() > 254) return "it is longer than 254 characters";
    for (char c : address)
        if (static_cast<unsigned char>(c) >= 0x80) return "it holds characters outside plain ASCII";
    size_t at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
        return "it is not one address of the form name@domain";
    if (!validLocalPart(address.substr(0, at)) || !validDomain(address.substr(at + 1)))
        return "it is not one address of the form name@domain";
    return std::nullopt;
}

std::string phoneDigits(std::string_view number) {
    std::string digits;
    for (char c : number)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    return digits;
}

std::optional<std::string> phoneNumberProblem(std::string_view number) {
    number = trimBlanks(number);
    if (number.empty()) return "no number";
    if (hasControl(number)) return "it holds a line break or another control character";
    for (char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c)) &&
            std::string_view(" -().+").find(c) == std::string_view::npos)
            return "it holds characters that are not part of a phone number";
    // Only digits count towards the length: "+1 (555) 010-0199" has 11 and passes.
    size_t digits = phoneDigits(number).size();
    if (digits <= 7) return "it has 7 digits or fewer";
    if (digits > 15) return "it has more than 15 digits";
    return std::nullopt;
}

std::optional<std::vector<std::string>> readOutputLines(const std::string& path) {
    // Binary mode leaves line ends as written, so the carriage return of a Windows line end is
    // removed by hand below. An empty file gives an empty list, not nullopt.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

CutOutput cutEmailBlocks(const std::vector<std::string>& lines, const char* method) {
    CutOutput out;
    std::vector<std::string> block;
    for (const std::string& line : lines) {
        std::optional<SenderMarker> marker = parseSenderMarker(line);
        if (!marker) {
            block.push_back(line);
            continue;
        }
        // A marker of another kind neither ends nor empties the block: the lines before and after
        // it stay together for the next e-mail marker.
        if (marker->kind != SenderMarkerKind::Email) continue;
        // The block is used up before the marker is checked, so a refused or empty marker takes
        // its text with it and the next record cannot receive those lines. Of two e-mail markers
        // in a row, the second gets an empty body.
        std::vector<std::string> body = std::move(block);
        block.clear();
        if (marker->malformed) {
            ++out.refused;
            logRefusal(method, "The e-mail marker", *marker, "it is not a whole marker line");
            continue;
        }
        std::string_view address = trimBlanks(marker->value);
        if (address.empty()) continue;  // the record has no address
        if (std::optional<std::string> problem = emailAddressProblem(address)) {
            ++out.refused;
            logRefusal(method, "The e-mail address", *marker, *problem);
            continue;
        }
        out.messages.push_back({marker->record, std::string(address), std::move(body)});
    }
    return out;
}

CutOutput cutSmsBlocks(const std::vector<std::string>& lines, const char* method) {
    CutOutput out;
    std::string text;
    bool inGroup = false;
    for (const std::string& line : lines) {
        std::optional<SenderMarker> marker = parseSenderMarker(line);
        if (!marker) {
            // The text is kept after a marker so that markers directly following can reuse it; the
            // next ordinary line starts afresh. "Start ", "at 9", two markers and "New" give two
            // messages "Start at 9", and the text is then "New".
            if (inGroup) text.clear();
            inGroup = false;
            text += line;
            continue;
        }
        if (marker->kind != SenderMarkerKind::Sms) continue;
        // Set before the checks, so that a refused marker also closes its block and its text does
        // not run into the next record's.
        inGroup = true;
        if (marker->malformed) {
            ++out.refused;
            logRefusal(method, "The text-message marker", *marker, "it is not a whole marker line");
            continue;
        }
        std::string_view number = trimBlanks(marker->value);
        if (number.empty()) continue;  // the record has no number
        if (std::optional<std::string> problem = phoneNumberProblem(number)) {
            ++out.refused;
            logRefusal(method, "The phone number", *marker, *problem);
            continue;
        }
        out.messages.push_back({marker->record, phoneDigits(number), {text}});
    }
    return out;
}

std::string loggableReason(std::string reason, const std::vector<std::string>& privateTexts) {
    for (const std::string& hidden : privateTexts) {
        // An empty text, such as a password that was not set, would match at each position without
        // end.
        if (hidden.size() < 3) continue;
        for (size_t at = reason.find(hidden); at != std::string::npos; at = reason.find(hidden, at + 3))
            reason.replace(at, hidden.size(), "***");
    }
    std::string out;
    size_t run = 0;
    // Goes one step past the end to flush digits that close the text. "550 for 15550100199"
    // becomes "550 for ***": the run of 3 stays, the run of 11 is masked.
    for (size_t i = 0; i <= reason.size(); ++i) {
        if (i < reason.size() && std::isdigit(static_cast<unsigned char>(reason[i]))) {
            ++run;
            continue;
        }
        std::string digits = reason.substr(i - run, run);
        out += run >= 7 ? std::string("***") : digits;
        run = 0;
        if (i < reason.size()) out += reason[i];
    }
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    // Cutting comes last: done earlier, it could shorten an address or secret so that it no longer
    // matched the text to mask.
    if (out.size() > 300) out.resize(300);
    return out;
}

#include "core/sender_markers.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kEmailPrefix = "<EMAIL ";
constexpr std::string_view kSmsPrefix = "<SMS ";
constexpr std::string_view kRecordMark = " > #";
constexpr char kControlStandIn = 0x7F;

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string senderMarkerLine(SenderMarkerKind kind, std::string_view value, int record) {
    std::string line(kind == SenderMarkerKind::Email ? kEmailPrefix : kSmsPrefix);
    for (char c : value) line += isControl(static_cast<unsigned char>(c)) ? kControlStandIn : c;
    line += kRecordMark;
    line += std::to_string(record < 0 ? 0 : record);
    return line;
}

std::optional<SenderMarker> parseSenderMarker(std::string_view line) {
    SenderMarker marker;
    std::string_view rest;
    if (line.substr(0, kEmailPrefix.size()) == kEmailPrefix || line == "<EMAIL") {
        marker.kind = SenderMarkerKind::Email;
        rest = line.substr(std::min(line.size(), kEmailPrefix.size()));
    } else if (line.size() >= kSmsPrefix.size() &&
               std::equal(kSmsPrefix.begin(), kSmsPrefix.end(), line.begin(),
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
        marker.kind = SenderMarkerKind::Sms;
        rest = line.substr(kSmsPrefix.size());
    } else {
        return std::nullopt;
    }
    // Blanks and form feeds that later output left on the line do not count.
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\f')) rest.remove_suffix(1);
    size_t digits = rest.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(rest[digits - 1]))) --digits;
    const size_t count = rest.size() - digits;
    if (count > 0 && count <= 9 && digits >= kRecordMark.size() &&
        rest.substr(digits - kRecordMark.size(), kRecordMark.size()) == kRecordMark) {
        marker.record = std::stoi(std::string(rest.substr(digits)));
        rest = rest.substr(0, digits - kRecordMark.size());
    } else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == " >") {
        rest.remove_suffix(2);
    } else if (rest == ">") {
        rest = {};
    } else {
        marker.malformed = true;
    }
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    marker.value = std::string(rest);
    return marker;
}

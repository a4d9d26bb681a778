/*
 * Cuts a marker message into tab-separated lines by taking fields off the front of a view, then
 * reads the number from what is left.
 */
#include "timing/mylaps_markers.h"

#include "core/scan_text.h"

namespace {

// Takes the text before the separator off the front of rest, with the separator.
bool takeField(std::string_view& rest, char separator, std::string_view& field) {
    // Without the separator rest stays as it was, which leaves the closing number whole for the
    // caller.
    size_t at = rest.find(separator);
    if (at == std::string_view::npos) return false;
    field = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    return true;
}

}  // namespace

// With location "L", the body "Ha|b|c@12@" loses its header H, gives the one line
// "L<TAB>a<TAB>b<TAB>c" and leaves "12@", so number becomes 12. Equal records give one line, and
// the set orders the lines by text, not by arrival.
std::set<std::string> parseMyLapsMarkers(std::string_view body, std::string_view location, int& number) {
    std::set<std::string> lines;
    std::string_view rest = body.empty() ? body : body.substr(1);
    std::string_view a, b, c;
    while (takeField(rest, '|', a) && takeField(rest, '|', b) && takeField(rest, '@', c)) {
        std::string line(location);
        line.append("\t").append(a).append("\t").append(b).append("\t").append(c);
        lines.insert(std::move(line));
    }
    size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        std::string_view digits = rest.substr(0, at);
        number = 0;
        scan::readInt(digits, number);
    }
    return lines;
}

/*
 * Interprets what is typed in the results editor. splitEditorLine chooses the kind of line from
 * its first character and cuts it into parts; for a block line blockLineOf then builds the change
 * to ask of the event, and for an entry entryTime works out the time from the tokens. The
 * functions keep no state between calls and change no results themselves: they hand back values
 * and outcome codes for the caller to act on.
 */
#include "racedb/editor_line.h"

#include "core/time_text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

bool editsBibs(int mode) { return mode == kEditBibs || mode == kEditBoth; }
bool editsTimes(int mode) { return mode == kEditTimes || mode == kEditBoth; }

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The blank-separated words of a text, each cut to the token limit.
std::vector<std::string> words(std::string_view text, size_t most) {
    // Reading stops after the given number of words and ignores the rest. The tail of an overlong
    // word is dropped, not carried into the next token.
    std::vector<std::string> out;
    size_t i = 0;
    while (out.size() < most) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size()) break;
        size_t end = i;
        while (end < text.size() && !isBlank(text[end])) ++end;
        out.emplace_back(text.substr(i, std::min(end - i, kEditorTokenLimit)));
        i = end;
    }
    return out;
}

// True when the text starts with a whole number (after an optional sign).
bool startsWithNumber(std::string_view text) {
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

// Compares just the first length characters, so "@delete" matches "@DEL". The name must be in
// upper case, because only the typed word is converted.
bool sameWord(std::string_view word, std::string_view name, size_t length) {
    if (word.size() < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(word[i])) != name[i]) return false;
    return true;
}

}  // namespace

int leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    // The value is held at one above INT_MAX, so a long run of digits can't overflow, yet
    // "-2147483648" still comes out exactly; the clamp below brings a positive excess back to
    // INT_MAX.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

EditorLine splitEditorLine(std::string_view line) {
    // Only trailing blanks are removed, so a line with a blank before its "/", "#" or "@" is read
    // as an entry.
    line = line.substr(0, std::min(line.size(), kEditorLineLimit));
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    EditorLine out;
    if (line.empty()) return out;
    if (line[0] == '/') {
        out.kind = EditorLine::Kind::Search;
        // The number of slashes selects the search field: "//Smith" gives field 2 and the text
        // "Smith".
        size_t slashes = 0;
        while (slashes < line.size() && line[slashes] == '/') ++slashes;
        out.searchField = static_cast<int>(slashes);
        out.text = std::string(line.substr(slashes));
    } else if (line[0] == '#') {
        out.kind = EditorLine::Kind::Place;
        std::string_view rest = line.substr(1);
        while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
        out.place = startsWithNumber(rest) ? leadingNumber(rest) : 0;
    } else if (line[0] == '@') {
        out.kind = EditorLine::Kind::Block;
        // The line starts with "@", so there is at least one word and parts[0] exists.
        std::vector<std::string> parts = words(line, 4);
        out.word = parts[0];
        if (parts.size() > 1) out.token = parts[1];
        // The numbers are read in turn; the first that is no number ends the reading.
        if (parts.size() > 2 && startsWithNumber(parts[2])) {
            // "@MOVE 5 8 20" gives token "5", a = 8 and b = 20. The token stays text because some
            // commands read it as a time.
            out.a = leadingNumber(parts[2]);
            if (parts.size() > 3 && startsWithNumber(parts[3])) out.b = leadingNumber(parts[3]);
        }
    } else {
        out.kind = EditorLine::Kind::Entry;
        std::string text(line);
        // With colons as blanks, "101 1:02:03.5" becomes the four tokens 101, 1, 02 and 03.5.
        std::replace(text.begin(), text.end(), ':', ' ');
        out.tokens = words(text, 4);
    }
    return out;
}

// Fills the parts from the right. With the bib first, "101 2:05.25" after a previous time of one
// hour and some minutes takes 5.25 seconds and 2 minutes as typed and keeps the hour: (62 * 60 +
// 5) * 100 + 25 = 372525.
int entryTime(const std::vector<std::string>& tokens, size_t firstTimeToken, int previousTime) {
    if (tokens.size() <= firstTimeToken) return -1;
    const long long previous = std::max(previousTime, 0);
    long long hours = previous / 360000, minutes = previous / 6000 % 60;
    long long seconds = previous / 100 % 60, hundredths = previous % 100;
    const size_t k = tokens.size() - 1;
    double v = std::strtod(tokens[k].c_str(), nullptr);
    // The bound keeps the multiplication by 100 below within the range of long long.
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return -2;
    // Adding 0.9 before the cut rounds finer fractions up while leaving exact hundredths alone:
    // 12.345 gives 1235 and 12.34 gives 1234.
    const long long total = v >= 0 ? static_cast<long long>(v * 100 + 0.9) : static_cast<long long>(v * 100);
    seconds = total / 100;
    hundredths = total % 100;
    if (k >= firstTimeToken + 1) {
        minutes = leadingNumber(tokens[k - 1]);
        // Minutes above 59 carry into hours: 75 becomes 1 hour 15 minutes, and that hour replaces
        // the previous time's.
        if (minutes > 59) {
            hours = minutes / 60;
            minutes %= 60;
        }
    }
    if (k >= firstTimeToken + 2) hours = leadingNumber(tokens[k - 2]);
    if (seconds > 59) return -2;
    // Worked out in long long, so that a huge hour count is caught by the range check instead of
    // overflowing.
    const long long t = ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
    if (t < INT_MIN || t > INT_MAX) return -2;
    return static_cast<int>(t);
}

BlockLine blockLineOf(const EditorLine& line, int mode) {
    using Kind = ResultsStore::BlockKind;
    BlockLine out;
    const std::string& w = line.word;
    ResultsStore::BlockChange& c = out.change;
    // The editing mode decides which lists the command touches: the runners, the times, both or
    // neither.
    c.lists = (editsBibs(mode) ? kPlaceRunners : 0u) | (editsTimes(mode) ? kPlaceTimes : 0u);
    c.x = leadingNumber(line.token);
    c.a = line.a;
    c.b = line.b;
    if (sameWord(w, "@REV", 4)) c.kind = Kind::Reverse;
    else if (sameWord(w, "@DEL", 4)) c.kind = Kind::Delete;
    else if (sameWord(w, "@SWAP", 5)) c.kind = Kind::Swap;
    else if (sameWord(w, "@MOV", 4)) {
        c.kind = Kind::Move;
        // Places start at 1, x to a is the block, and b must lie outside it: "@MOVE 5 8 6" is
        // refused, while "@MOVE 5 8 9" is accepted.
        if (c.x < 1 || c.a < 1 || c.b < 1 || c.a < c.x || (c.b >= c.x && c.b <= c.a))
            out.outcome = BlockOutcome::BadMoveSyntax;
    } else if (sameWord(w, "@ADD", 4) || sameWord(w, "@SUB", 4) || sameWord(w, "@TIME", 5)) {
        const long long time = parseTimeText(line.token, true);
        c.kind = sameWord(w, "@TIME", 5) ? Kind::SetTimes : Kind::AddTimes;
        // The token is a time for these commands, so the place read from it above is cleared.
        c.x = 0;
        // @SUB is an @ADD with the time negated; the sign is changed in long long and the result
        // then clamped to int.
        c.time = static_cast<int>(std::clamp<long long>(sameWord(w, "@SUB", 4) ? -time : time, INT_MIN, INT_MAX));
    } else {
        out.outcome = BlockOutcome::UnknownCommand;
    }
    return out;
}

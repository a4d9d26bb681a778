#include "racedb/editor_line.h"

#include "core/time_text.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

bool editsBibs(int mode) { return mode == kEditBibs || mode == kEditBoth; }
bool editsTimes(int mode) { return mode == kEditTimes || mode == kEditBoth; }

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The blank-separated words of a text, each cut to the token limit.
std::vector<std::string> words(std::string_view text, size_t most) {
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
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

EditorLine splitEditorLine(std::string_view line) {
    line = line.substr(0, std::min(line.size(), kEditorLineLimit));
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    EditorLine out;
    if (line.empty()) return out;
    if (line[0] == '/') {
        out.kind = EditorLine::Kind::Search;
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
        std::vector<std::string> parts = words(line, 4);
        out.word = parts[0];
        if (parts.size() > 1) out.token = parts[1];
        // The numbers are read in turn; the first that is no number ends the reading.
        if (parts.size() > 2 && startsWithNumber(parts[2])) {
            out.a = leadingNumber(parts[2]);
            if (parts.size() > 3 && startsWithNumber(parts[3])) out.b = leadingNumber(parts[3]);
        }
    } else {
        out.kind = EditorLine::Kind::Entry;
        std::string text(line);
        std::replace(text.begin(), text.end(), ':', ' ');
        out.tokens = words(text, 4);
    }
    return out;
}

int entryTime(const std::vector<std::string>& tokens, size_t firstTimeToken, int previousTime) {
    if (tokens.size() <= firstTimeToken) return -1;
    const long long previous = std::max(previousTime, 0);
    long long hours = previous / 360000, minutes = previous / 6000 % 60;
    long long seconds = previous / 100 % 60, hundredths = previous % 100;
    const size_t k = tokens.size() - 1;
    double v = std::strtod(tokens[k].c_str(), nullptr);
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return -2;
    const long long total = v >= 0 ? static_cast<long long>(v * 100 + 0.9) : static_cast<long long>(v * 100);
    seconds = total / 100;
    hundredths = total % 100;
    if (k >= firstTimeToken + 1) {
        minutes = leadingNumber(tokens[k - 1]);
        if (minutes > 59) {
            hours = minutes / 60;
            minutes %= 60;
        }
    }
    if (k >= firstTimeToken + 2) hours = leadingNumber(tokens[k - 2]);
    if (seconds > 59) return -2;
    const long long t = ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
    if (t < INT_MIN || t > INT_MAX) return -2;
    return static_cast<int>(t);
}

namespace {

// Places first..last (1-based) of an array whose count is element 0.
using Range = std::pair<int, int>;

bool moveBlock(std::vector<int>& a, int from, int through, int to) {
    const int count = a.empty() ? 0 : a[0];
    if (from > count || through > count || to > count) return false;
    auto at = [&](int i) { return a.begin() + i; };
    if (to > through) std::rotate(at(from), at(through + 1), at(to + 1));
    else std::rotate(at(to), at(from), at(through + 1));
    return true;
}

void deleteRange(std::vector<int>& a, int x, int b) {
    const int count = a.empty() ? 0 : a[0];
    if (x < 1 || x > b || b > count) return;
    std::copy(a.begin() + b + 1, a.begin() + count + 1, a.begin() + x);
    a[0] = count - (b - x + 1);
}

// Adds a signed amount to times a..b, kept within the range of int; a place that waits for
// its time (0, none) gets none made up.
void addToTimes(std::vector<int>& times, int a, int b, long long amount) {
    for (int i = a; i <= b; ++i)
        if (times[static_cast<size_t>(i)] != 0)
            times[static_cast<size_t>(i)] =
                static_cast<int>(std::clamp<long long>(times[static_cast<size_t>(i)] + amount, INT_MIN, INT_MAX));
}

}  // namespace

namespace {

// The finish order or the times through the event's store, the count first; nullopt when
// they could not be read whole.
std::optional<std::vector<int>> readEntries(EventResults& event, bool bibs) {
    const int n = std::max(bibs ? event.getN_bibs() : event.getN_times(), 0);
    std::vector<int> entries{n};
    if (n == 0) return entries;
    auto read = bibs ? event.getFinsInNewlyAllocatedArray(0, n) : event.getTimesInNewlyAllocatedArray(0, n);
    if (!read || read->size() != static_cast<size_t>(n)) return std::nullopt;
    entries.insert(entries.end(), read->begin(), read->end());
    return entries;
}

// Stores the entries that changed, one at a time, then a count that dropped.
void writeEntries(EventResults& event, bool bibs, const std::vector<int>& before, const std::vector<int>& after) {
    const int n = after[0];
    for (int i = 1; i <= n; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (k < before.size() && after[k] == before[k]) continue;
        if (bibs) (void)event.setFin(i, after[k]);
        else (void)event.setTime(i, after[k]);
    }
    if (n < before[0]) (void)(bibs ? event.setN_bibs(n, true) : event.setN_times(n, true));
}

}  // namespace

namespace {

// The first and last places where two lists (element 0 the count) differ; nullopt when equal.
std::optional<std::pair<int, int>> changedPlaces(const std::vector<int>& before, const std::vector<int>& after) {
    const int last = std::max(before[0], after[0]);
    auto at = [](const std::vector<int>& a, int i) {
        return i <= a[0] && static_cast<size_t>(i) < a.size() ? std::optional<int>(a[static_cast<size_t>(i)])
                                                              : std::nullopt;
    };
    int first = 0, end = 0;
    for (int i = 1; i <= last; ++i) {
        if (at(before, i) == at(after, i)) continue;
        if (first == 0) first = i;
        end = i;
    }
    if (first == 0) return std::nullopt;
    return std::pair(first, end);
}

// The first together place within the places, 0 when none.
int togetherWithin(EventResults& event, const std::optional<std::pair<int, int>>& places) {
    if (!places) return 0;
    const int first = event.firstTogether(places->first);
    return first > 0 && first <= places->second ? first : 0;
}

}  // namespace

BlockOutcome runBlockCommand(EventResults& event, int mode, const EditorLine& line, int* refusedAt) {
    auto lock = event.hold();
    const std::string& w = line.word;
    const bool known = sameWord(w, "@REV", 4) || sameWord(w, "@ADD", 4) || sameWord(w, "@SUB", 4) ||
                       sameWord(w, "@DEL", 4) || sameWord(w, "@MOV", 4) || sameWord(w, "@SWAP", 5) ||
                       sameWord(w, "@TIME", 5);
    if (!known) return BlockOutcome::UnknownCommand;
    const int x = leadingNumber(line.token);
    if (sameWord(w, "@MOV", 4)) {
        const int from = x, through = line.a, to = line.b;
        if (from < 1 || through < 1 || to < 1 || through < from || (to >= from && to <= through))
            return BlockOutcome::BadMoveSyntax;
    }
    const std::optional<std::vector<int>> orderRead = readEntries(event, true);
    const std::optional<std::vector<int>> timesRead = readEntries(event, false);
    if (!orderRead || !timesRead) return BlockOutcome::Done;
    std::vector<int> order = *orderRead, times = *timesRead;
    const int timeCount = times[0];
    const int finisherCount = order[0];

    if (sameWord(w, "@REV", 4)) {
        const int first = std::min(x, line.a), last = std::max(x, line.a);
        if (x != 0 && line.a != 0 && first >= 1 && last <= finisherCount)
            std::reverse(order.begin() + first, order.begin() + last + 1);
    } else if (sameWord(w, "@ADD", 4) || sameWord(w, "@SUB", 4)) {
        const long long time = parseTimeText(line.token, true);
        const int a = line.a <= 0 ? 1 : line.a;
        const int b = line.b == 0 || line.b > timeCount ? timeCount : line.b;
        addToTimes(times, a, b, sameWord(w, "@ADD", 4) ? time : -time);
    } else if (sameWord(w, "@DEL", 4)) {
        const int b = line.a == 0 ? x : line.a;
        // In F5 whole places go, each runner's read with him.
        if (mode == kEditBoth && x >= 1 && x <= b && b <= std::min(finisherCount, timeCount)) {
            for (int i = x; i <= b; ++i) (void)event.deletePlace(x, kAnyRunner);
            event.changed |= kFinishOrderChanged;
            return BlockOutcome::Done;
        }
        if (editsBibs(mode)) deleteRange(order, x, b);
        if (editsTimes(mode)) deleteRange(times, x, b);
    } else if (sameWord(w, "@MOV", 4)) {
        const int from = x, through = line.a, to = line.b;
        if (editsBibs(mode)) (void)moveBlock(order, from, through, to);
        if (editsTimes(mode)) (void)moveBlock(times, from, through, to);
    } else if (sameWord(w, "@SWAP", 5)) {
        const int y = line.a;
        if (x > 0 && y > 0 && x <= finisherCount && y <= finisherCount)
            std::swap(order[static_cast<size_t>(x)], order[static_cast<size_t>(y)]);
    } else if (sameWord(w, "@TIME", 5)) {
        const int time = parseTimeText(line.token, true);
        const int a = std::clamp(line.a, 1, std::max(timeCount, 1));
        const int b = line.b < 1 || line.b > timeCount ? timeCount : line.b;
        // No times: nothing to set (index 0 holds the count).
        for (int i = a; i <= b && timeCount > 0; ++i) times[static_cast<size_t>(i)] = time;
    }
    // No runner of a together place changes, and no time of one moves (its value may change).
    const bool timesMove = sameWord(w, "@DEL", 4) || sameWord(w, "@MOV", 4);
    int split = togetherWithin(event, changedPlaces(*orderRead, order));
    if (split == 0 && timesMove) split = togetherWithin(event, changedPlaces(*timesRead, times));
    if (split > 0) {
        if (refusedAt) *refusedAt = split;
        return BlockOutcome::SplitsPair;
    }
    writeEntries(event, true, *orderRead, order);
    writeEntries(event, false, *timesRead, times);
    // The time commands count as a change of the times even where no time moved.
    if (sameWord(w, "@ADD", 4) || sameWord(w, "@SUB", 4) || sameWord(w, "@TIME", 5)) event.changed |= kTimesChanged;
    return BlockOutcome::Done;
}

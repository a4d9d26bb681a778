/*
 * Takes the lines that hold secrets out of a text and puts stored ones back into an edited text.
 * Both directions recognise a line through secretKeyword, which matches its start against the
 * secret keywords. SecretLineFilter does the removal on text arriving in pieces: feed is called
 * for each piece in order, then finish once for a last line without a line end. withSecretLinesOf
 * works on whole texts and finds the place of each returned line from the line before it.
 */
#include "server/secret_lines.h"

#include "listing/listing_keywords.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace {

// Every statement whose value is a secret (the listing vocabulary's passwords, keys, secrets
// and tokens; the rules' text-message key is one of them), the longest first.
const std::vector<std::string_view>& secretKeywords() {
    // Built once, on first use. The order must then stay fixed, because positions in this list
    // serve as indexes in withSecretLinesOf. Longest first matters where one keyword is another
    // followed by a space and more: the shorter would otherwise match first.
    static const std::vector<std::string_view> keywords = [] {
        std::vector<std::string_view> found;
        for (const ListingKeyword& k : listingKeywords)
            if (*k.name && isSecretListingKeyword(k.name)) found.emplace_back(k.name);
        std::stable_sort(found.begin(), found.end(), [](std::string_view a, std::string_view b) {
            return a.size() > b.size();
        });
        return found;
    }();
    return keywords;
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The secret keyword a line starts with, whatever its value.
std::optional<size_t> secretKeyword(std::string_view line, std::string_view& value) {
    line = trimmed(line);
    const std::vector<std::string_view>& keywords = secretKeywords();
    for (size_t k = 0; k < keywords.size(); ++k) {
        const std::string_view keyword = keywords[k];
        if (!startsNoCase(line, keyword)) continue;
        std::string_view rest = line.substr(keyword.size());
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t' && rest.front() != '=' && rest.front() != ':')
            continue;
        while (!rest.empty() &&
               (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '=' || rest.front() == ':'))
            rest.remove_prefix(1);
        value = rest;
        return k;
    }
    return std::nullopt;
}

bool isSecretLine(std::string_view line) {
    std::string_view value;
    // A value that starts with "setting:", in any case, does not make the line secret, so such a
    // line passes the filter.
    return secretKeyword(line, value) && !startsNoCase(value, "setting:");
}

// The lines of a text, each with its own end.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

bool sameLine(std::string_view a, std::string_view b) { return trimmed(a) == trimmed(b); }

// Where the k-th line equal to `line` stands among `lines`; nullopt when there is none.
std::optional<size_t> occurrence(const std::vector<std::string>& lines, std::string_view line, size_t k) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (sameLine(lines[i], line) && k-- == 0) return i;
    return std::nullopt;
}

}  // namespace

std::string withoutSecretLines(std::string_view text) {
    SecretLineFilter filter;
    std::string out;
    out.reserve(text.size());
    filter.feed(text, out);
    filter.finish(out);
    return out;
}

void SecretLineFilter::feed(std::string_view piece, std::string& out) {
    // A statement's keyword and the start of its value lie well within this.
    constexpr size_t kJudgedBytes = 4096;
    while (!piece.empty()) {
        const size_t newline = piece.find('\n');
        const size_t taken = newline == std::string_view::npos ? piece.size() : newline + 1;
        const std::string_view part = piece.substr(0, taken);
        piece.remove_prefix(taken);
        const bool ends = newline != std::string_view::npos;
        switch (line_) {
        case Line::Keep: out += part; break;
        case Line::Drop: break;
        case Line::Start:
            // Nothing is put out until the line can be judged, so a keyword split between two
            // pieces is still recognised.
            head_ += part;
            if (ends) {
                if (!isSecretLine(head_)) out += head_;
                head_.clear();
            } else if (head_.size() >= kJudgedBytes) {
                line_ = isSecretLine(head_) ? Line::Drop : Line::Keep;
                if (line_ == Line::Keep) out += head_;
                head_.clear();
            }
            // Skips the reset below: a finished line has left the state at Start already, and an
            // unfinished one must keep its verdict.
            continue;
        }
        if (ends) line_ = Line::Start;
    }
}

void SecretLineFilter::finish(std::string& out) {
    // Only a line still unjudged has text waiting here. The state is then reset, so the filter can
    // take another text.
    if (line_ == Line::Start && !isSecretLine(head_)) out += head_;
    head_.clear();
    line_ = Line::Start;
}

std::string withSecretLinesOf(std::string_view uploaded, std::string_view stored) {
    std::vector<std::string> lines = linesOf(uploaded);
    const std::vector<std::string> kept = linesOf(stored);
    std::vector<bool> typed(secretKeywords().size());
    std::string_view value;
    // A keyword the upload uses at all, even with a "setting:" value, is marked, and no stored
    // line with that keyword comes back.
    for (const std::string& line : lines)
        if (std::optional<size_t> k = secretKeyword(line, value)) typed[*k] = true;
    const std::string end = uploaded.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    for (size_t i = 0; i < kept.size(); ++i) {
        std::optional<size_t> k = secretKeyword(kept[i], value);
        if (!k || typed[*k] || !isSecretLine(kept[i])) continue;
        // After the same occurrence of the line it followed.
        size_t at = lines.size();
        if (i == 0) {
            at = 0;
        } else {
            size_t before = 0;
            // Counts earlier stored lines equal to the one before the secret. With A, A, KEY=1
            // stored, the count is 1, so the line goes after the second A of the upload. Without
            // such a line it goes to the end. Of two secret lines in a row, the second finds the
            // first already inserted and follows it.
            for (size_t j = 0; j + 1 < i; ++j) before += sameLine(kept[j], kept[i - 1]);
            if (std::optional<size_t> anchor = occurrence(lines, kept[i - 1], before)) at = *anchor + 1;
        }
        // The line before may be the upload's last and lack a line end; without one the secret
        // would be glued onto it.
        if (at > 0 && lines[at - 1].back() != '\n') lines[at - 1] += end;
        std::string line = kept[i];
        if (line.back() != '\n') line += end;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }
    std::string out;
    out.reserve(uploaded.size());
    for (const std::string& line : lines) out += line;
    return out;
}

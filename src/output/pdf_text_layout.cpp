// Text measurement and line fitting of PdfDocument, with the current font's widths.

#include "output/pdf_document.h"

namespace {

// White space as the C library classifies it in the "C" locale.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The words are views into the given text, which must outlive them.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isWhite(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !isWhite(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

// Adds up the exact widths and rounds once at the end. In Courier 8 a character is 4.8 points
// wide, so one measures 5 but ten measure 48; rounded widths of parts must not be summed.
// Characters are read as unsigned so that codes above 127 index the table correctly.
int32_t PdfDocument::textWidth(std::string_view text) const {
    const PdfWidthTable* widths = font_ ? pdfFontWidths(font_) : nullptr;
    if (!widths) return 0;
    double sum = 0;
    for (unsigned char c : text) sum += double(fontSize_) * (*widths)[c] / 1000.0;
    return static_cast<int32_t>(sum + 0.5);
}

std::vector<std::string> PdfDocument::fitLines(std::string_view text, int32_t width, bool justify) const {
    std::vector<std::string> lines;
    std::string current;
    std::string candidate;
    for (std::string_view word : splitWords(text)) {
        candidate = current;
        if (!candidate.empty()) {
            char last = candidate.back();
            candidate += ' ';
            // A sentence end is followed by two spaces.
            if (last == '!' || last == '.' || last == '?') candidate += ' ';
        }
        candidate += word;
        // The whole candidate line is measured, spaces included. A word that is too wide by itself
        // is not split.
        if (textWidth(candidate) > width) {
            lines.push_back(std::move(current));
            current.assign(word);
        } else {
            current.swap(candidate);
        }
    }
    // The last line is still pending here; text without words gives one empty line.
    lines.push_back(std::move(current));
    if (!justify) return lines;

    const int32_t space = textWidth(" ");
    // Without a font every width is 0 and a space cannot widen a line.
    if (space <= 0) return lines;
    for (std::string& line : lines) {
        std::vector<size_t> wordEnds;
        for (size_t p = 1; p < line.size(); ++p)
            if (!isWhite(line[p - 1]) && isWhite(line[p])) wordEnds.push_back(p);
        // A single word has no gap to widen, and the modulo below needs at least one.
        if (wordEnds.empty()) continue;
        size_t gap = 0;
        while (textWidth(line) + space <= width) {
            // Spaces go to the gaps in turn from the left. In "aa bb cc" the word ends are 2 and
            // 5; inserting at 2 moves the second to 6.
            line.insert(wordEnds[gap], 1, ' ');
            for (size_t later = gap + 1; later < wordEnds.size(); ++later) ++wordEnds[later];
            gap = (gap + 1) % wordEnds.size();
        }
    }
    return lines;
}

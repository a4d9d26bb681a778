// The HTML page and the XML framing of a listing's output: the page with its style sheet and
// title, the title block and footer of each page, table cells and XML elements. Record values,
// headings and titles are written with their special characters as entities.

#include "core/debug_log.h"
#include "core/markup_text.h"
#include "core/paths.h"
#include "core/settings.h"
#include "listing/record_formatter.h"
#include "platform/file_access.h"

#include <cstdio>

namespace {

// Strips spaces from both ends and nothing else, so tabs and inner spaces stay. For "  5K " the
// first non-space is at 2 and the last at 3, which gives length 2 and "5K". A text of only spaces
// comes back empty.
std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

}  // namespace

// Writes by length with no format parsing or escaping, so callers pass ready markup and run record
// or title text through markupText first.
void RecordFormatter::raw(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out_); }

// Copies the style sheet into the page itself, so the output doesn't depend on the css file
// afterwards. The race folder's file wins over quoravel.css, which is opened relative to the
// current directory.
void RecordFormatter::htmlSetUp() {
    DebugLog("Going to browser");
    std::string path = raceFilePath("css");
    DebugLog("Try to open \"%s\" in race folder", path.c_str());
    FILE* css = platform::openFile(path, "r");
    if (!css) {
        DebugLog("Not found. Try Quoravel folder");
        css = std::fopen("quoravel.css", "r");
    }
    raw("<html>\n");
    // Must be set before the early return, because titleBlock chooses between the styled header
    // and a plain centred heading by this flag.
    htmlStyle_ = css != nullptr;
    if (!css) {
        DebugLog("Couldn\t open css file");
        return;
    }
    DebugLog("CSS file opened");
    const std::string title = Settings.raceName.empty() ? "Race Name" : Settings.raceName;
    raw("   <head>\n   <title>" + markupText(title) + "</title>\n   <style type=\"text/css\">\n");
    char piece[120];
    // A css line longer than the buffer arrives in several pieces. They are written back to back,
    // so nothing is lost or split in the page.
    while (std::fgets(piece, sizeof piece, css)) {
        DebugLog("%s", piece);
        raw(piece);
    }
    std::fclose(css);
    raw("   </style>\n   </head>\n<body>\n");
}

void RecordFormatter::titleBlock() {
    if (csv_) return;
    if (html_) {
        raw(htmlStyle_ ? "<div class=\"header\">\n<h3>\n" : "<h3 align=\"center\">\n");
        for (const std::string& line : def_.headerLines) raw(markupText(line) + "<br />\n");
        raw(htmlStyle_ ? "</h3>\n</div>\n" : "</h3>\n");
        return;
    }
    if (xml_) {
        // Without header lines no empty header element is written.
        if (def_.headerLines.empty()) return;
        raw("\t<header>\n");
        for (const std::string& line : def_.headerLines) raw("\t\t<line>" + markupText(trimmed(line)) + "</line>\n");
        raw("\t</header>\n");
        return;
    }
    // Only this plain path adds to pageLines_, since the html and xml branches return before it.
    for (const std::string& line : def_.headerLines) {
        blanks(def_.leftMargin);
        put(line);
        put("\n");
        ++pageLines_;
    }
}

void RecordFormatter::footerBlock(const std::string& dateStamp) {
    if (html_) raw("<div class=\"footer\">\n");
    if (!dateStamp.empty()) {
        blanks(def_.leftMargin);
        put(dateStamp);
        if (html_) raw("<br />");
        ++pageLines_;
    }
    // The page number at the foot is for plain text only, and only when it isn't set to go at the
    // top.
    if (!csv_ && !html_ && !xml_ && !json_ && def_.pageNumbers && !Settings.pageNumberTop) {
        blanks(def_.leftMargin);
        // Leaves nine columns for the number: a line length of 80 pads 71 blanks, enough for "Page
        // 1234". The max keeps the padding from going negative on short lines.
        blanks(std::max(def_.lineLength - 9, 0));
        printf("Page %d\n", currentPage_);
        ++pageLines_;
    }
    const bool markup = html_ || xml_;
    if (legendFlags_ & 1) {
        blanks(def_.leftMargin);
        put((markup ? markupText(def_.openGuidelineMsg) : def_.openGuidelineMsg) + "\n");
        ++pageLines_;
    }
    if (legendFlags_ & 2) {
        blanks(def_.leftMargin);
        put((markup ? markupText(def_.ageGuidelineMsg) : def_.ageGuidelineMsg) + "\n");
        ++pageLines_;
    }
    // Clearing the flags makes each legend appear again only if something sets its bit after this
    // footer.
    legendFlags_ = 0;
    if (html_) {
        for (const std::string& line : def_.footerLines) raw(markupText(line) + "<br />\n");
        raw("</div>\n");
    } else if (xml_) {
        if (!def_.footerLines.empty()) {
            raw("\t<footer>\n");
            for (const std::string& line : def_.footerLines)
                raw("\t\t<line>" + markupText(trimmed(line)) + "</line>\n");
            raw("\t</footer>\n");
        }
    } else {
        for (const std::string& line : def_.footerLines) {
            blanks(def_.leftMargin);
            put(line + "\n");
            ++pageLines_;
        }
    }
}

void RecordFormatter::tdOpen(bool right) {
    // While cellOpen_ is set the cell has already begun, so a second opening tag is held back
    // until tdClose clears the flag.
    if (!html_ || cellOpen_) return;
    raw(right ? "<td style=\"text-align: right\">" : "<td>");
}

void RecordFormatter::tdClose() {
    if (!html_) return;
    raw("</td>\n");
    cellOpen_ = false;
}

void RecordFormatter::th(const std::string& text) { raw("<th>" + markupText(text) + "</th>\n"); }

// Only the text is escaped. The name goes out as it is, so it must already be a valid element
// name.
void RecordFormatter::xmlElement(const std::string& name, const std::string& text) {
    raw("\t\t<" + name + ">" + markupText(text) + "</" + name + ">\n");
}

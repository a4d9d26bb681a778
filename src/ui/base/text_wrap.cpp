#include "ui/base/text_wrap.h"

#include <wx/arrstr.h>
#include <wx/dc.h>

std::vector<wxString> wrapWords(const wxDC& dc, const wxString& text, int width) {
    std::vector<wxString> lines;
    wxString line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        wxString longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && dc.GetTextExtent(longer).x > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

wxString cutToWidth(const wxDC& dc, const wxString& text, int width) {
    if (dc.GetTextExtent(text).x <= width) return text;
    wxString cut = text;
    while (!cut.empty() && dc.GetTextExtent(cut + "...").x > width) cut.RemoveLast();
    return cut + "...";
}

std::vector<wxString> wrapWhole(const wxDC& dc, const wxString& text, int width) {
    std::vector<wxString> lines;
    for (wxString line : wrapWords(dc, text, width)) {
        // A word wider than the width: as many characters a line as fit, one at least.
        while (line.length() > 1 && dc.GetTextExtent(line).x > width) {
            size_t fit = 1;
            while (fit + 1 < line.length() && dc.GetTextExtent(line.Left(fit + 1)).x <= width) ++fit;
            lines.push_back(line.Left(fit));
            line = line.Mid(fit);
        }
        lines.push_back(line);
    }
    return lines;
}

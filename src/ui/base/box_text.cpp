#include "ui/base/box_text.h"

#include "ui/base/text_wrap.h"

#include <wx/arrstr.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <algorithm>
#include <vector>

int boxLineWidth(const wxWindow& box) {
    const wxWindow& near = box.GetParent() ? *box.GetParent() : box;
    const int display = wxDisplay::GetFromWindow(&near);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    return std::max(screen.width * 3 / 4, 1);
}

wxString fitBoxText(const wxWindow& box, const wxString& text) {
    wxScreenDC dc;
    dc.SetFont(box.GetFont());
    const int width = boxLineWidth(box);
    wxString fitted;
    bool first = true;
    for (const wxString& line : wxSplit(text, '\n', '\0')) {
        // A line that fits stays as it is (its spaces too).
        std::vector<wxString> lines{line};
        if (dc.GetTextExtent(line).x > width) lines = wrapWhole(dc, line, width);
        for (const wxString& part : lines) {
            if (!first) fitted += '\n';
            fitted += part;
            first = false;
        }
    }
    return fitted;
}

void fitBoxTexts(wxWindow& box) {
    for (wxWindow* child : box.GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            const wxString fitted = fitBoxText(*text, text->GetLabelText());
            if (fitted != text->GetLabelText()) text->SetLabelText(fitted);
        } else {
            fitBoxTexts(*child);
        }
    }
}

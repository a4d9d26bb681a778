#include "ui/base/status_panes.h"

#include "ui/base/workspace_host.h"

#include <wx/statusbr.h>

#include <algorithm>
#include <vector>

void fitStatusPanes(wxStatusBar& bar) {
    const int count = bar.GetFieldsCount();
    const int charWidth = bar.GetCharWidth();
    std::vector<int> widths(static_cast<size_t>(count), -1);
    bool changed = false;
    for (int i = 0; i < count && i < 7; ++i) {
        // The general pane takes what is left.
        if (i == 1) continue;
        // A pane is a little wider than its characters: its border and margins.
        const int least = (kStatusPaneWidths[i] + 8) * charWidth;
        const wxString text = bar.GetStatusText(i);
        const int needed = text.empty() ? 0 : bar.GetTextExtent(text).x + 4 * charWidth;
        widths[static_cast<size_t>(i)] = std::max(least, needed);
        changed = changed || bar.GetStatusWidth(i) != widths[static_cast<size_t>(i)];
    }
    if (changed || bar.GetStatusWidth(1) != -1) bar.SetStatusWidths(count, widths.data());
}

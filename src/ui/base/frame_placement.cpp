/*
 * Restores a main frame's saved rectangle, fitted to the display, and its maximized state, and
 * saves both again.
 */
#include "ui/base/frame_placement.h"

#include "ui/base/window_placement.h"

#include <wx/gdicmn.h>

void restoreFramePlacement(wxFrame& frame) {
    WindowAttr attr;
    if (readWindowAttr(attr)) {
        const wxSize screen = wxGetDisplaySize();
        correctWindowPlacement(attr, screen.x, screen.y);
        frame.SetSize(attr.left(), attr.top(), attr.width(), attr.height());
    }
    // Comes after SetSize so that leaving the maximized state returns to the restored rectangle.
    if (readStartMaximized()) frame.Maximize(true);
}

void saveFramePlacement(const wxFrame& frame) {
    WindowAttr attr;
    const wxRect r = frame.GetRect();
    attr.left() = r.x;
    attr.top() = r.y;
    attr.width() = r.width;
    attr.height() = r.height;
    writeWindowPlacement(attr, frame.IsMaximized());
}

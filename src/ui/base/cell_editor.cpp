#include "ui/base/cell_editor.h"

#include "core/main_loop.h"

CellEditor::CellEditor(wxWindow* grid, const wxString& text, const wxPoint& position, const wxSize& size, int textLimit)
    : EditBox(grid, wxID_ANY, text, position, size, textLimit) {
    ++openCount_;
    cellEditorOpen = true;
}

CellEditor::~CellEditor() { forget(); }

int CellEditor::openCount_ = 0;

void CellEditor::forget() {
    if (closed_) return;
    closed_ = true;
    cellEditorOpen = --openCount_ > 0;
}

void CellEditor::close() {
    if (closed_) return;
    forget();
    Hide();
    CallAfter([this] { Destroy(); });
}

bool CellEditor::key(int code, bool control, bool alt) {
    if (!control && !alt) {
        switch (code) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: return sendOwner(kCmEnter);
        case WXK_UP:
        case WXK_NUMPAD_UP: return sendOwner(kCmUp);
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN: return sendOwner(kCmDown);
        case WXK_ESCAPE:
            close();
            sendOwner(kCmEditCancelled);
            return true;
        default: break;
        }
    }
    return EditBox::key(code, control, alt);
}

#include "ui/base/tool_bars.h"

#include "ui/base/command_ids.h"

#include <iterator>
#include <vector>
#include <wx/artprov.h>

namespace {

// The workstation's commands of its own: "Close connection" and its browser's delete.
constexpr int kCloseConnection = 11843;
constexpr int kWorkstationDeleteEntry = 9006;

struct ToolButton {
    int id;
    bool separatorBefore;
    const char* label;
    const char* hint;
    wxArtID art;
};

// "Toolbar": the file, edit, record and listing commands.
const ToolButton kServerButtons[] = {
    {CM_OPEN_RACE, false, "Open Race", "Browse  for a race (*.frm) to open", wxART_FOLDER_OPEN},
    {CM_CLOSE_RACE, false, "Close Race", "Close this race", wxART_CLOSE},
    {CM_FILE_NEW, true, "New File", "Creates a new document", wxART_NEW},
    {CM_FILE_OPEN, false, "Open File", "Opens an existing document", wxART_FILE_OPEN},
    {CM_FILE_SAVE, false, "Save File", "Saves the active file", wxART_FILE_SAVE},
    {CM_EDIT_CUT, true, "Cut", "Cuts the selection and puts it on the Clipboard", wxART_CUT},
    {CM_EDIT_COPY, false, "Copy", "Copies the selection and puts it on the Clipboard", wxART_COPY},
    {CM_EDIT_PASTE, false, "Paste", "Inserts the Clipboard contents at the insertion point", wxART_PASTE},
    {CM_EDIT_UNDO, true, "Undo", "Reverses the last operation", wxART_UNDO},
    {CM_EDIT_FIND, true, "Find", "Finds the specified text", wxART_FIND},
    {CM_EDIT_FIND_NEXT, false, "Find next", "Finds the next match", wxART_GO_FORWARD},
    {CM_EDIT_REPLACE, false, "Replace", "Finds the specified text and changes it", wxART_FIND_AND_REPLACE},
    {CM_FIRST_RECORD, true, "First record", "Ctrl-Home: Beginning of database\nFirst record: Ctrl-Home",
     wxART_GOTO_FIRST},
    {CM_PREVIOUS_RECORD, false, "Previous", "PgUp: Previous record\nPrevious: PgUp", wxART_GO_BACK},
    {CM_NEXT_RECORD, false, "Next", "PgDn: Next record\nNext: PdDn", wxART_GO_FORWARD},
    {CM_LAST_RECORD, false, "Last record", "Ctrl-End: End of database\nLast record: Ctrl-End", wxART_GOTO_LAST},
    {CM_NEW_RECORD, true, "New record", "F9: New record\nNew record: F9", wxART_NEW},
    {CM_DITTO_ENTRY, false, "Ditto", "F7: Ditto entry\nDitto: F7", wxART_COPY},
    {CM_DITTO_FIELD, false, "Ditto Field", "Alt-F7: Ditto field\nDitto Field: Alt-F7", wxART_COPY},
    {CM_UPDATE_RECORD, true, "Update", "F4: Update record\nUpdate: F4", wxART_REDO},
    {CM_SAVE_RECORD, false, "Save", "F10: Save record\nSave: F10", wxART_FILE_SAVE},
    {CM_DELETE_ENTRY, true, "Delete record", "F2: Delete record\nDelete record: F2", wxART_DELETE},
    {CM_EDIT_FILE, true, "Edit", "F9: Edit the file\nEdit: F9", wxART_EDIT},
    {CM_OUTPUT_TO_EDITOR, true, "To Notepad", "F7: to Notepad\nTo Notepad: F7", wxART_NORMAL_FILE},
    {CM_OUTPUT_TO_BROWSER, false, "To Browser", "F8: to Browser\nTo Browser: F8", wxART_HELP_BROWSER},
    {CM_PREVIEW, true, "Preview", "F5: Preview output\nPreview: F5", wxART_PRINT},
    {CM_FILE_PRINT, false, "Print", "Prints the active file\nPrint", wxART_PRINT},
    {CM_HELP, true, "Help", "F1: Help\nHelp: F1", wxART_HELP},
};

// "Master Toolbar": the race's work windows; no separators, no hints.
const ToolButton kServerMasterButtons[] = {
    {CM_ENTER_EDIT_NAMES, false, "Enter/Edit Names", "", wxART_EDIT},
    {CM_BROWSE_DATABASE, false, "Browse database", "", wxART_REPORT_VIEW},
    {CM_RESULTS, false, "Results", "", wxART_LIST_VIEW},
    {CM_REPORTS, false, "Reports", "", wxART_PRINT},
    {CM_INITIALIZE_MENU, false, "Initialize", "", wxART_EXECUTABLE_FILE},
    {CM_MISCELLANEOUS_MENU, false, "Miscellaneous", "", wxART_TIP},
    {CM_CLOSE_RACE_BUTTON, false, "Close Race", "", wxART_QUIT},
};

wxAuiToolBar* buildBar(wxWindow* parent, const std::vector<ToolButton>& buttons) {
    auto* bar = new wxAuiToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL);
    for (const auto& b : buttons) {
        if (b.separatorBefore) bar->AddSeparator();
        wxString hint = wxString::FromUTF8(b.hint);
        wxString shortHelp = hint.AfterLast('\n');
        bar->AddTool(b.id, b.label, wxArtProvider::GetBitmap(b.art, wxART_TOOLBAR, wxSize(16, 16)), wxNullBitmap,
                     wxITEM_NORMAL, shortHelp, hint.BeforeFirst('\n'), nullptr);
        // Buttons start disabled; the command-enable handlers of the windows turn them on.
        bar->EnableTool(b.id, false);
    }
    bar->Realize();
    return bar;
}

// The workstation's bar: its connection where the server has its race, and its own delete.
std::vector<ToolButton> buttonsOf(ToolBarsOf program, const ToolButton* first, const ToolButton* last) {
    std::vector<ToolButton> buttons(first, last);
    if (program == ToolBarsOf::Server) return buttons;
    for (ToolButton& b : buttons) {
        switch (b.id) {
        case CM_OPEN_RACE: b.label = "Connect to server"; break;  // the same command number
        case CM_CLOSE_RACE: b = {kCloseConnection, false, "Close connection", "Close this race", wxART_CLOSE}; break;
        case CM_DELETE_ENTRY: b.id = kWorkstationDeleteEntry; break;
        case CM_CLOSE_RACE_BUTTON: b.label = "Close connection"; break;  // the same command number
        default: break;
        }
    }
    return buttons;
}

}  // namespace

ToolBars addToolBars(wxWindow* parent, wxAuiManager& dock, ToolBarsOf program) {
    ToolBars bars;
    bars.main = buildBar(parent, buttonsOf(program, std::begin(kServerButtons), std::end(kServerButtons)));
    dock.AddPane(bars.main, wxAuiPaneInfo().Name("Toolbar").Caption("Toolbar").ToolbarPane().Top().Row(0));
    bars.master =
        buildBar(parent, buttonsOf(program, std::begin(kServerMasterButtons), std::end(kServerMasterButtons)));
    dock.AddPane(bars.master,
                 wxAuiPaneInfo().Name("Master Toolbar").Caption("Master Toolbar").ToolbarPane().Top().Row(1));
    return bars;
}

#pragma once
// The text editor: listing files and the other text files of the race and program folders.
// F10 saves, Esc closes, Insert switches insert and overwrite, F9 opens the file named at
// the caret, Ctrl+A selects all. In the listing layout Tab goes to column 21 and typing
// completes keywords of the listing vocabulary (one match at once when "Type ahead" is on;
// several in a list that Down enters and Enter chooses from). The text is shown in the fixed
// font, so the columns of a listing line up. An opened file's frame carries the Edit menu
// (undo, cut, copy, paste, delete, clear all, select all) and the Search menu (find, replace,
// next); File/Print shows the print preview of its lines. UI thread.

#include "ui/base/work_window.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/fdrepdlg.h>
#include <wx/wx.h>

// The menu resource of an opened file's frame: Edit and Search, and the race's menus.
inline constexpr int MENU_TEXT_EDITOR = 103;
// Registers it with the menus of the main window (once).
void registerEditFileMenu();

// The editor's select-all command (Ctrl+A).
inline constexpr int CM_EDIT_SELECT_ALL = 26001;

// What an editor's save, close and F9 do, as its program (and the main window's list of
// editors, ui/editor/editor_windows.h) wants them. On a workstation its files are the server's,
// fetched into the work folder; a save (F10, Save File or Save File As) needs the role's right
// and sends the saved file back.
struct EditFileProfile {
    // False (after saying why) when the file may not be saved; nothing is written then.
    std::function<bool()> maySave;
    // After a save wrote the text to the file at the path (only then), under its name or a
    // chosen one.
    std::function<void(const std::string& path)> saved;
    // F9: opens the file named by the selection (fromSelection) or the word at the caret.
    std::function<void(const std::string& name, bool fromSelection)> openNamed;
    // The characters of a line before keyword completion starts.
    size_t completionStart = 3;
    // When the editor closes, with its file's path.
    std::function<void(const std::string& path)> closed;
    // Save As wrote the text under another name.
    std::function<void(const std::string& from, const std::string& to, wxWindow* editor)> renamed;
    // F9 without openNamed: the file at the path (of the race folder) in an editor.
    std::function<void(const std::string& path)> openPath;
};

class EditFile : public wxWindow, public WorkWindow {
public:
    // An empty editor when the file name is empty; otherwise the file's text.
    EditFile(wxWindow* parent, EditFileProfile profile, const std::string& fileName, bool listingLayout);
    ~EditFile() override;

    bool handlesCommand(int id) const override;
    // With unsaved changes: asks whether to save them first (Cancel keeps the editor open).
    bool CanClose() override;

    const std::string& fileName() const { return fileName_; }
    wxTextCtrl* text() const { return text_; }
    // The open completion list, null when none.
    wxListBox* completionList() const { return list_; }
    // The open Find or Replace dialog, null when none.
    wxFindReplaceDialog* findDialog() const { return findDialog_; }
    bool insertMode() const { return insertMode_; }

    // Writes the text to the file (an untitled one under a chosen name); false (after a
    // warning) when it could not be written. The profile's steps come first and after: on a
    // workstation the role's right, and the written file goes back to the server.
    bool save();
    // The Save As chooser; by default a file dialog. Returns "" when cancelled.
    static std::string (*chooseSaveName)(wxWindow* parent, const std::string& current);
    // Save As: a save under a chosen name, which the editor takes; a cancel keeps the old name
    // and its entry among the open files. True when saved.
    bool saveAs();

private:
    // A text to go back to, and where the change began.
    struct UndoStep {
        wxString text;
        long caret = 0;
    };

    void EvCharHook(wxKeyEvent& event);
    void EvChar(wxKeyEvent& event);
    void EvTimer(wxTimerEvent& event);
    void EvTextChanged(wxCommandEvent& event);
    // "&Save File", as F10.
    void CmSave(wxCommandEvent&);
    void CmSaveAs(wxCommandEvent&);
    void CeSave(wxUpdateUIEvent& ce);
    void CmListChosen(wxCommandEvent& event);
    void CmPrint(wxCommandEvent&);
    void CmEditUndo(wxCommandEvent&);
    void CmEditCut(wxCommandEvent&);
    void CmEditCopy(wxCommandEvent&);
    void CmEditPaste(wxCommandEvent&);
    void CmEditDelete(wxCommandEvent&);
    void CmEditClear(wxCommandEvent&);
    void CmSelectAll(wxCommandEvent&);
    void CmEditFind(wxCommandEvent&);
    void CmEditReplace(wxCommandEvent&);
    void CmEditFindNext(wxCommandEvent&);
    void CeEdit(wxUpdateUIEvent& ce);
    void EvFind(wxFindDialogEvent& event);

    // Both constructors end here.
    void setUp();
    enum class SaveName { Present, Chosen };
    // The save of both: the profile's right, the write, then the profile's step after it.
    bool saveUnder(SaveName name);
    // Writes the text to the file; false (after a warning) when it could not be written.
    bool writeFile();
    // Takes the name chosen in the Save As chooser and writes the text there; false when
    // cancelled or not written (the old name stays).
    bool writeUnderChosenName();
    void closeList();
    void complete();
    void tabToValue();
    void editFileAtCaret();
    void showStatus();
    void chooseKeyword(int keyword);
    // The caret's line and column.
    void caretPlace(long& line, long& column) const;

    // Changes the text as one step of Undo: begin before, end after.
    void beginEdit();
    void endEdit();
    void pushUndo(const wxString& text, long caret);
    // Opens the Find (or Replace) dialog, or brings the open one forward.
    void openFindDialog(bool replace);
    // Selects the next place of the text searched for; false (after saying so) when none.
    bool findNext(const wxString& what, int flags);
    // True when the selection is the text searched for.
    bool selectionMatches(const wxString& what, int flags) const;
    // Replaces every place; the number replaced.
    int replaceAll(const wxString& what, const wxString& with, int flags);

    EditFileProfile profile_;
    std::string fileName_;
    bool listingLayout_;
    bool insertMode_ = true;
    wxTextCtrl* text_ = nullptr;
    wxListBox* list_ = nullptr;
    std::vector<int> listKeywords_;
    wxTimer timer_;

    std::vector<UndoStep> undo_;
    size_t undoCharacters_ = 0;  // of the texts in undo_
    wxString shownText_;         // the text as of the last change seen
    int editDepth_ = 0;    // inside beginEdit/endEdit
    bool typing_ = false;  // the last change was one character typed
    long typedEnd_ = -1;   // where the next typed character continues the run

    wxFindReplaceData findData_{wxFR_DOWN};
    wxFindReplaceDialog* findDialog_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};

#pragma once
// The text editor: listing files and the other text files of the race and program folders.
// F10 saves, Esc closes, Insert switches insert and overwrite, F9 opens the file named at
// the caret, Ctrl+A selects all. In the listing layout Tab goes to column 21 and typing
// completes keywords of the listing vocabulary (one match at once when "Type ahead" is on;
// several in a list that Down enters and Enter chooses from). UI thread.

#include "ui/work_window.h"

#include <string>
#include <wx/wx.h>

class Client;

class EditFile : public wxWindow, public WorkWindow {
public:
    // An empty editor when the file name is empty; otherwise the file's text.
    EditFile(wxWindow* parent, Client& client, const std::string& fileName, bool listingLayout);
    ~EditFile() override;

    bool handlesCommand(int id) const override;
    // With unsaved changes: asks whether to save them first (Cancel keeps the editor open).
    bool CanClose() override;

    const std::string& fileName() const { return fileName_; }
    wxTextCtrl* text() const { return text_; }
    // The open completion list, null when none.
    wxListBox* completionList() const { return list_; }
    bool insertMode() const { return insertMode_; }

    // Writes the text to the file; false (after a warning) when it could not be written.
    bool save();
    // The Save As chooser; by default a file dialog. Returns "" when cancelled.
    static std::string (*chooseSaveName)(wxWindow* parent, const std::string& current);
    // Save As: on a chosen name the editor takes it and writes the file; a cancel keeps the
    // old name and its entry among the open files. True when saved.
    bool saveAs();

private:
    void EvCharHook(wxKeyEvent& event);
    void EvChar(wxKeyEvent& event);
    void EvTimer(wxTimerEvent& event);
    void CmSaveAs(wxCommandEvent&);
    void CeSaveAs(wxUpdateUIEvent& ce);
    void CmListChosen(wxCommandEvent& event);

    void closeList();
    void complete();
    void tabToValue();
    void editFileAtCaret();
    void showStatus();
    void chooseKeyword(int keyword);
    // The caret's line and column.
    void caretPlace(long& line, long& column) const;

    Client& client_;
    std::string fileName_;
    bool listingLayout_;
    bool insertMode_ = true;
    wxTextCtrl* text_ = nullptr;
    wxListBox* list_ = nullptr;
    std::vector<int> listKeywords_;
    wxTimer timer_;

    wxDECLARE_EVENT_TABLE();
};

#pragma once
// The text editors of a main window, one set for QVServer and QVClient: the editor of a named
// file (a missing file is warned about, or made empty first when asked; a file open already
// comes to the front), File/New's untitled editors, and the list of the files open, which an
// editor leaves as it closes and follows when Save As renames its file. What a save and F9 do
// is the program's, in the profile each editor gets: QVServer edits the race folder's files
// where they are; a workstation edits copies of the server's files, and a save sends them back.
// UI thread.

#include "ui/editor/edit_file.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <wx/mdi.h>

class Child;

class EditorWindows {
public:
    // The program's profile of each new editor.
    using Profile = std::function<EditFileProfile()>;
    // menuResource: the menu resource of a named file's frame (0: none).
    EditorWindows(wxMDIParentFrame& frame, Profile profile, int menuResource = 0);
    ~EditorWindows();
    EditorWindows(const EditorWindows&) = delete;
    EditorWindows& operator=(const EditorWindows&) = delete;

    // The file at the path in an editor (listing layout: the listing language's columns and
    // keyword completion). Null when nothing opened.
    Child* open(const std::string& path, bool listingLayout, bool create);
    // An empty editor, "untitled<n>".
    Child* openNew();
    // The frame showing the file, null when none.
    Child* find(const std::string& path) const;

private:
    EditFileProfile profileOf();
    Child* show(Child* child, EditFile* editor, int menuResource);
    void forget(const std::string& path);
    void rename(const std::string& from, const std::string& to, wxWindow* editor);

    wxMDIParentFrame& frame_;
    Profile profile_;
    const int menuResource_;
    std::vector<std::pair<std::string, Child*>> files_;
    int untitled_ = 0;
    // The editors' hooks reach this object only while it lives (a frame's editors may close
    // after its main window's parts have gone).
    std::shared_ptr<EditorWindows*> self_;
};

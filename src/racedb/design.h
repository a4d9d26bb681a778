#pragma once
// Design: the screen designer of a race without its window. It keeps the race's form being
// edited (FormLayout), holds the race's lock while it is open (the race itself is closed, and
// no other program may open it while its data file may be rebuilt), and answers the
// designer's commands through its response table; its enablers say which commands are
// offered. The window (ui/racedb/design_window) paints the form, turns clicks, drags and
// keys into these commands and layout operations, and closes when the designer says so.

#include "core/response_table.h"
#include "platform/race_lock.h"
#include "racedb/form_layout.h"
#include "racedb/form_save.h"

#include <functional>
#include <string>

class Design : public CommandTarget {
public:
    static constexpr int CM_CUT = 24322, CM_COPY = 24323, CM_PASTE = 24324, CM_DELETE = 24325, CM_DELETE_KEY = 46,
                         CM_PROPERTIES = 24075, CM_NEW_FIELD = 19021, CM_NEW_LABEL = 13005, CM_HELP = 112,
                         CM_DONE = 121, CM_BACK = 27, CM_UP = 38, CM_DOWN = 40, CM_LEFT = 37, CM_RIGHT = 39;
    // Commands of the designer's keys and menus that it does not answer.
    static constexpr int CM_UNDO = 24321, CM_CLEAR_ALL = 24326, CM_INSERT = 45;
    static constexpr int kHelpTopic = 1038;

    // Over the form <folder><name>.frm (folder ends in '/'), with its validation settings. The
    // grid starts as columns x rows.
    Design(std::string folder, std::string name, CellSize cell, int columns, int rows);

    // False when another program holds the race (the designer must not open).
    bool lockHeld() const { return lock_.held(); }
    FormLayout& layout() { return layout_; }
    const std::string& folder() const { return folder_; }
    const std::string& name() const { return name_; }

    // What the window provides: its client rectangle, closing it, and Field Properties on a
    // field in designer mode (true for OK).
    std::function<LayoutRect()> clientRect;
    std::function<void()> close;
    std::function<bool(FieldDef& field)> editField;
    // Passed to the save (tests stop a rebuild halfway with it).
    FormSaveOptions saveOptions;

    void CmCut();
    void CmCopy();
    void CmPaste();
    void CmDelete();
    void CmProperties();
    void CmNewField();
    void CmNewLabel();
    void CmHelp();
    // Checks and saves the form; closes the designer after a save, and after a declined or
    // failed rebuild once the user agrees to lose the changes.
    void CmDone();
    // Closes the designer, after "Okay to throw away changes?" when the form changed.
    void CmBack();
    void CmUp();
    void CmDown();
    void CmLeft();
    void CmRight();

    // Whether the command is offered now.
    bool enabled(int id) const;
    // Any other close of the designer: with changes, "Okay to throw away changes?" first.
    bool CanClose();
    // True once the designer has decided to close.
    bool closing() const { return closing_; }

    static const Table& table();
    const Table& responseTable() const override { return table(); }

private:
    void move(int dx, int dy);
    void closeNow();
    bool agreeToLoseChanges();

    std::string folder_, name_;
    platform::RaceLock lock_;
    FormLayout layout_;
    bool closing_ = false;
};

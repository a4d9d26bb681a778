#pragma once
// The main frame, as its work windows' frames (Child) see it: it counts them and shows the
// active one's menus. A parent frame without it (a test's plain frame) is told nothing.

#include <vector>

class Child;
class MasterWindow;

class ChildOwner {
public:
    virtual void childMade(Child* child) = 0;
    virtual void childGone(Child* child) = 0;
    virtual void refreshMenuBar() = 0;
    // The work windows' frames, oldest first.
    virtual const std::vector<Child*>& children() const = 0;
    // The database browser over every record, starting on the record (-1: the first row); one
    // already open comes to the front instead. Null when the program's role may not browse.
    virtual Child* openDatabaseBrowser(int record) = 0;
    // The race's window while the race is open (null: none): while no work window is active
    // it takes the race keys and the commands first.
    virtual void setMaster(MasterWindow* master) = 0;

protected:
    ~ChildOwner() = default;
};

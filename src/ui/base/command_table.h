#pragma once
// Commands that a subsystem owns: at start-up it enters each in the main window's table (its
// id, what it does, when it is enabled), and the Workspace carries them out and greys them
// from there. So the Workspace names no subsystem's commands, and a subsystem's commands reach
// the Workspace only through the CommandSite below.

#include <functional>
#include <map>
#include <string>
#include <vector>

class Child;
class wxMDIParentFrame;
class wxWindow;

// What a registered command may ask of the main window's client area (the Workspace).
class CommandSite {
public:
    virtual ~CommandSite() = default;
    // The window that the command's dialogs and work windows belong to.
    virtual wxWindow* window() = 0;
    // Refreshes the check marks of the Tools menu from the settings.
    virtual void refreshMenuChecks() = 0;
    // The file in a text editor (plain layout; a missing file is warned about).
    virtual void editFile(const std::string& path) = 0;
    // The file in a text editor, in listing layout or plain; a missing file is warned about,
    // or with create made empty first. A file already open is brought to the front. Null
    // when nothing opened.
    virtual Child* openEditFile(const std::string& path, bool listingLayout, bool create) = 0;
    // The main frame: the parent of the work windows' frames and of the commands' file
    // dialogs; its work windows are counted through its ChildOwner (ui/base/child_owner.h).
    virtual wxMDIParentFrame* frame() = 0;
    // Where the file dialogs start: the folder of the last race opened, or the start-up folder.
    virtual const std::string& startFolder() const = 0;
    // Closes the open race: with ask after its question; every work window is asked unless
    // force. True when no race is open afterwards.
    virtual bool closeRace(bool ask, bool force) = 0;
    // The event choice: 1 without asking for a race of one event; else the Select Event
    // dialog: k >= 1 the k-th event, 0 all events (with offerAll), -1 cancelled or none.
    virtual int pickEvent(bool offerAll) = 0;
};

// Its work, when its items are enabled and, for an option, when they carry the check mark;
// without an enabler they are enabled while the command is wired (as the Workspace's own
// commands without one).
struct RegisteredCommand {
    std::function<void(CommandSite&)> run;
    std::function<bool()> enabled;
    std::function<bool()> checked;
};

class CommandTable {
public:
    // Enters the command; an id entered twice is a fault of the start-up (asserted).
    void add(int id, std::function<void(CommandSite&)> run, std::function<bool()> enabled = {});
    // An option: its items' check marks follow checked.
    void addOption(int id, std::function<void(CommandSite&)> run, std::function<bool()> checked);
    // The command of the id, null when none entered it.
    const RegisteredCommand* find(int id) const;
    // The ids entered, in ascending order.
    std::vector<int> ids() const;

private:
    std::map<int, RegisteredCommand> commands_;
};

// The enabler of most commands: the program's race is open (as its host says).
bool whileRaceOpen();

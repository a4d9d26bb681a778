#pragma once
// ServerWindows: what the server asks of the windows: typing a client's character into the
// window that had the keyboard focus, and taking a client's instant print where its template
// sends it. The program's start-up wiring installs the implementation; by default the
// keystroke is refused and an instant print writes only its template's appended files.

#include "core/installed.h"

struct InstantPrintResult;

class ServerWindows {
public:
    virtual ~ServerWindows() = default;

    // Queues the character for the focus window (any thread); false when there is none.
    [[nodiscard]] virtual bool typeKey(char /*c*/) { return false; }
    // Hands the text of a client's instant print to the clipboard, mail or printer (called on
    // the connection's thread).
    virtual void deliverInstantPrint(const InstantPrintResult& /*result*/) {}
};

Installed<ServerWindows>& serverWindowsSlot();
inline ServerWindows& serverWindows() { return serverWindowsSlot().get(); }

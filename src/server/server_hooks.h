#pragma once
// What the server asks of the windows: typing a client's character into the window that had
// the keyboard focus, and taking a client's instant print where its template sends it. The
// program's start-up fills them; without typeKey the request is refused, without
// deliverInstantPrint only the template's appended files are written.

#include <functional>

struct InstantPrintResult;

struct ServerHooks {
    // Queues the character for the focus window (any thread); false when there is none.
    std::function<bool(char c)> typeKey;
    // Hands the text of a client's instant print to the clipboard, mail or printer (called on
    // the connection's thread).
    std::function<void(const InstantPrintResult& result)> deliverInstantPrint;
};
ServerHooks& serverHooks();

#pragma once
// What the server asks of the windows: typing a client's character into the window that had
// the keyboard focus. The program's start-up fills it; without it the request is refused.

#include <functional>

struct ServerHooks {
    // Queues the character for the focus window (any thread); false when there is none.
    std::function<bool(char c)> typeKey;
};
ServerHooks& serverHooks();

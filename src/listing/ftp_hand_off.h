#pragma once
// The FTP hand-off of a listing run. A listing with FTP steps produces no output: it hands
// its steps and its FTP LOOP seconds to an FTP session, a thread of the messaging layer; a
// listing with FTP CLOSE ends a repeating session after its current pass. The sessions are
// reached through these hooks, which the program's start-up wiring fills; without them the
// FTP statements start nothing.

#include "core/ftp_command.h"

#include <functional>
#include <vector>

struct FtpSessionHooks {
    // Starts a session; false when the current one is still running.
    std::function<bool(const std::vector<FtpCommand>& steps, int loopSeconds)> start;
    // Ends the current session after its current pass.
    std::function<void()> close;
};
FtpSessionHooks& ftpSessionHooks();

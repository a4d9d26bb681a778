/*
 * Hands out the one shared state object and joins lock-file paths; the folder must bring its own
 * trailing slash.
 */
#include "core/client_state.h"

ClientState& clientState() {
    static ClientState state;
    return state;
}

std::string raceLockPath(const std::string& folder, const std::string& name) { return folder + name + ".lock"; }

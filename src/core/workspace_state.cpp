/*
 * Holds the one shared workspace state, built on the first call.
 */
#include "core/workspace_state.h"

WorkspaceState& workspaceState() {
    static WorkspaceState state;
    return state;
}

std::string raceLockPath(const std::string& folder, const std::string& name) { return folder + name + ".lock"; }

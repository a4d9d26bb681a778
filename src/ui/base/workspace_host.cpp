#include "ui/base/workspace_host.h"

namespace {

WorkspaceHost* installedHost = nullptr;

}  // namespace

void installWorkspaceHost(WorkspaceHost* host) { installedHost = host; }

WorkspaceHost* installedWorkspaceHost() { return installedHost; }

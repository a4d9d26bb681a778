#pragma once
// The right of the workstation's role that each of QVServer's commands needs on a workstation,
// named as the roles table names it. Every command the two programs share is decided here: it
// needs a right (kRights), or none on purpose (needsNoRight: what it does stays on this desk,
// or the server refuses its work and names the right then). A test lists the shared commands
// against both.

#include "core/protocol/role_record.h"

#include <string>

struct CommandRight {
    int command;
    const char* right;  // "Initialize timers"
    const char* what;   // what the command does, for the person: "the external timers"
    bool (*held)(const protocol::RoleRecord&);
};

// The command's right; null when it needs none.
const CommandRight* commandRight(int command);
// True for a shared command that needs no right of its own, on purpose.
bool needsNoRight(int command);

// "Refused: the role "<name>" lacks the right <right> (<what>)."
std::string commandRefusalText(const CommandRight& right, const std::string& roleName);

#pragma once
// What the person at a workstation is told when the server refuses a request outright: what
// was refused and, when the role the server sent at log-on lacks it, the right the request
// needs, named as the roles table names it. A refusal for another reason (a check of the
// server) names no right. And what the person is told when the server refuses the connection
// for one of its limits.

#include "core/protocol/logon_replies.h"
#include "core/protocol/role_record.h"

#include <string>
#include <string_view>

// The right a refused request needs that the role lacks ("Results: Edit"); empty when the
// role holds what the request needs, or the request needs no right of its own.
std::string missingRight(std::string_view request, const protocol::RoleRecord& role);

// "The server refused <what>: the role "<name>" lacks the right <right>." (or without the
// right when none is missing).
std::string refusalText(std::string_view request, const protocol::RoleRecord& role);

// What the person is told when the server refuses the connection for one of its limits: which
// limit, how many it allows, and the server's setting that raises it.
std::string limitRefusalText(const protocol::LimitRefusal& refusal);

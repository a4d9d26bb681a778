#pragma once
// The listing list of a role: the listings a client logged on with that role may run and
// sees in its list. It is the file Roles/<role>.ini of the race folder, one listing name a
// line (a listing file's name up to its first '.', so Results.lst and Results.2.lst are both
// RESULTS's). Without the file the role may run every listing. The lists live in their own
// folder so that a role named like a race's own file never shares it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The list file of the role in the open race's folder; empty for a name that cannot name a
// file (empty, a path separator, "..", a drive colon or a control character).
std::string roleListPath(std::string_view role);
std::string roleListPath(const std::string& raceFolder, std::string_view role);

// The role's listing names; nullopt when the role has no list. A list that older servers kept
// in the race folder itself ("<role>.ini") is moved into the lists' folder first (copied,
// when the race keeps a file of its own under that name), with a line in the log.
std::optional<std::vector<std::string>> readRoleList(std::string_view role);
// Writes the role's list (creating the folder); false when it could not be written.
bool writeRoleList(std::string_view role, const std::vector<std::string>& names);
// Adds a listing name to the role's list when the list exists and lacks it (without case);
// false when the list could not be rewritten.
bool addToRoleList(std::string_view role, const std::string& listingName);

// The listing name of a file name: up to its first '.'.
std::string listingNameOf(std::string_view fileName);
// True when the list holds the listing name, without case.
bool roleListHas(const std::vector<std::string>& list, std::string_view listingName);

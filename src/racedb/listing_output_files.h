#pragma once
// The files a listing run for a workstation may write: listing-output files (text, tables,
// pages, PDF, JSON, XML and category files) inside the race folder or the Common folder of
// shared listings, taken where the name really leads, every link followed. The race's own
// files are never among them: its data, results and journals, form, rules, events, set-up
// and service files, the logon and role tables, the listings themselves. The server's own
// runs at its keyboard are not limited here.

#include <optional>
#include <string>
#include <string_view>

// Whether a file name (the last part of a path) is that of a listing-output file.
bool isListingOutputName(std::string_view fileName);

// Where the path really leads (an existing file matched without case, links followed) when
// that lies inside the race folder or the Common folder; nullopt outside them, at a link that
// leads nowhere, or with no race open. A relative path is taken in the race folder.
std::optional<std::string> pathInsideRaceOrCommon(const std::string& path);

// Where a workstation's listing output named by the path goes: the real path of a
// listing-output file inside the race or Common folder; nullopt when it is refused.
std::optional<std::string> workstationOutputPath(const std::string& path);

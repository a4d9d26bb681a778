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
#include <vector>

// Whether a file name (the last part of a path) is that of a listing-output file.
bool isListingOutputName(std::string_view fileName);

// Where the path really leads (an existing file matched without case, links followed) when
// that lies inside the race folder or the Common folder; nullopt outside them, at a link that
// leads nowhere, or with no race open. A relative path is taken in the race folder.
std::optional<std::string> pathInsideRaceOrCommon(const std::string& path);

// Where a workstation's listing output named by the path goes: the real path of a
// listing-output file inside the race or Common folder; nullopt when it is refused.
std::optional<std::string> workstationOutputPath(const std::string& path);

// Where a workstation's listing run may write: a path workstationOutputPath takes that names
// a new file or one that listing runs wrote and nobody changed since (the race's LOOK UP
// tables, include and import files, the timer's own files are never replaced); nullopt
// otherwise, with `others` set when it is refused as a file listing runs did not write.
std::optional<std::string> workstationOutputTarget(const std::string& path, bool& others);

// Notes the files a listing run wrote (real paths; those outside the race and Common folders
// are left out) in the record of listing outputs of their folder (racedb/written_files.h).
void noteListingOutputs(const std::vector<std::string>& paths);

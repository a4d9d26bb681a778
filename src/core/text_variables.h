#pragma once
// %name% variables in listing and update-rule texts: the race's custom variables (defined by
// its update rules) and the names the program knows (date, time, race path).

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Dictionary;

// Replaces %name% variables: custom variables first, then date, ISO Date, long date, time,
// iso time and race path; "%%", argument references (%0..%9, %a..%j) and unknown names are
// handled as the listing language expects. Trailing blanks are removed.
std::string expandVariables(std::string_view text);
// The same with the given custom variables (may be null) and the given local time.
std::string expandVariables(std::string_view text, const Dictionary* variables, const std::tm& now);

// The race's custom variables, defined by its update rules; null while none are loaded.
// The rules replace the whole set at once.
std::shared_ptr<const Dictionary> customVariables();
void setCustomVariables(std::shared_ptr<const Dictionary> variables);

// Names that expandVariables could not resolve since the list was last cleared (a listing
// load clears it), oldest first, each once, at most 32.
std::vector<std::string> unresolvedVariables();
void clearUnresolvedVariables();

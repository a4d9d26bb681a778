#pragma once
// The identity of the open race: what tells it from every other race, whatever its files are
// named. A random id is kept in the race folder ("<race>.raceid", made when the file is absent
// or is not an id) and taken with the folder's own path, so that a copy of the folder
// elsewhere is another race. A workstation's kept work belongs to the identity it was typed or
// read under.

#include <optional>
#include <string>
#include <string_view>

// The open race's identity, 32 hexadecimal digits; its id is made and kept on first use.
// Empty when no race is open or its folder cannot keep the id. Any thread.
std::string openRaceIdentity();

// The id a race's id file holds (32 hexadecimal digits, a line end allowed); none for any
// other text.
std::optional<std::string> parseRaceIdFile(std::string_view text);

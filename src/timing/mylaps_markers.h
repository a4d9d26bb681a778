#pragma once
// The marker message of MyLaps decoders: records "a|b|c@" after a one-character header,
// followed by a number ended by '@'.

#include <set>
#include <string>
#include <string_view>

// The lines "location<TAB>a<TAB>b<TAB>c", one for each complete record of the message body.
// When the text left after the records holds an '@', number is set to the decimal value
// before it (0 when that is no number); otherwise number is left alone.
std::set<std::string> parseMyLapsMarkers(std::string_view body, std::string_view location, int& number);

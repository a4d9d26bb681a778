#pragma once
// Escaping of texts written into the small XML files of a race (validation and defaults),
// and reading them back.

#include <string>
#include <string_view>

// & < > " and (unless told not to) ' as entities; control characters (line breaks, tabs) as
// numeric references.
std::string xmlEscape(std::string_view text, bool apostrophes = true);
// The five entities above and numeric character references (&#NN; &#xHH;) back to
// characters; anything else stays as it is.
std::string xmlUnescape(std::string_view text);

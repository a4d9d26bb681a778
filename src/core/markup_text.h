#pragma once
// Texts of HTML and XML output (listings, reports, pages): record values, headings and titles with
// their special characters as entities, and element names made from column headings.

#include <string>
#include <string_view>

// & < > and " as entities; the Windows-1252 bytes from 128 on as numeric character
// references of their Unicode characters, so the text reads the same in any encoding;
// control characters other than tab, line feed and carriage return are left out.
std::string markupText(std::string_view text);

// An XML element name from a column heading: lower case, blanks as '_' (trailing blanks of the
// heading become underscores), and every character that no name may hold as '_'; a name that
// would begin with something other than a letter or '_', or with "xml", gets a leading '_'.
std::string toTagName(std::string_view heading);

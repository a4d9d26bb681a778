#pragma once
// Texts as form or query values of web requests.

#include <string>
#include <string_view>

// Each byte in turn: the letters, the digits and ~ - * ( ) ' _ are kept, a blank becomes '+',
// every other byte (those of 128 and above too) '%' and two upper-case hexadecimal digits.
std::string urlEncode(std::string_view text);

// Percent-encoding of a login, password or name in a path: letters and digits stay, every other
// byte becomes '%' and two lower-case hexadecimal digits.
std::string percentEncode(std::string_view text);

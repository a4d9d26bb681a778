#pragma once
// Capitalising names and addresses: "MARY O'BRIEN-MCDONALD" becomes "Mary O'Brien-McDonald".

#include <string>

// Capitalises the text in place: in each word (words are separated by blank, '-', '.' and
// '(') the first letter upper case and the others lower case, with the name rules Mc, Mac
// and O' and the fixed texts " III", " II", " NW ", " NE ", " SW ", " SE " and "RR ". The
// scan stops at the first character with the top bit set. Returns text.
char* proper_case(char* text);
void proper_case(std::string& text);

#pragma once
// What the text editor does with the text of listing files: keyword completion from the
// listing vocabulary, the file named at the caret (F9), and its search.

#include <string>
#include <string_view>
#include <vector>

// The keywords (by number) whose beginning equals the whole line, without regard to case,
// in vocabulary order. Lines shorter than `shortest` characters, and of 120 or more, match
// nothing.
std::vector<int> keywordMatches(std::string_view line, size_t shortest = 3);

// The line a chosen keyword makes: its name in proper case, padded with blanks to 20
// characters when a value follows it.
std::string keywordLine(int keyword);

// The path named at the caret: the selection when it holds 2 or more characters, else the
// word around the caret (blanks and line breaks end it; with the caret just before a blank,
// the word after it). A relative name is taken from the race folder. "" when there is none.
std::string pathAtCaret(std::string_view text, size_t caret, std::string_view selection, const std::string& raceFolder);

// The editor's search for `what` in the text. Down: the first place at or after `from`; up:
// the last place that ends at or before `from`. Case counts only with matchCase; wholeWord
// takes only places with no letter, digit or '_' next to them on either side. npos when none.
size_t findText(std::string_view text, std::string_view what, size_t from, bool down, bool matchCase, bool wholeWord);

#pragma once
// The secrets a race's text files may hold for the server's own senders: the text-message
// API key of the rules and the mail password and API key of rules, templates and listings.
// They stay on the server: a file sent to a client goes without those lines. A line whose
// value only names a setting ("setting:<name>") holds no secret and stays.

#include <string>
#include <string_view>

std::string withoutSecretLines(std::string_view text);

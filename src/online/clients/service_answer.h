#pragma once
// What a service said when its reply was no page and no session: the words the timer is shown
// of it. The error message the reply names ("error", "errors", "error_msg", "message", ...:
// the first text found, a nested one too), in one line of at most 200 characters with control
// characters as blanks. Secrets a service echoes are kept out where the words are shown
// (core/secret_scrub.h).

#include <json/json.h>

#include <string>
#include <string_view>

// The reply's error message; empty when it names none (or is no JSON).
std::string serviceErrorText(const Json::Value& root);
// The same of a reply's text.
std::string replyErrorText(std::string_view reply);
// The error message, or else the start of the reply itself (for a reply that should have been
// a page of participants).
std::string serviceAnswerText(const Json::Value& root);

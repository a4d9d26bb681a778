#pragma once
// The workstation's logon dialog answered with real keys: the name and the password typed
// into their boxes, each box holding its text before the next takes the keys, then Return.

#include "support/gui/real_keys_helpers.h"

#include <string>

namespace qvtest {

// The key names that type the text, one key a character.
std::string keysFor(const std::string& text);
// An answer for ModalAnswers that logs on with the name and password.
ModalAnswers::Answer logonAnswer(const std::string& name, const std::string& password);

}  // namespace qvtest

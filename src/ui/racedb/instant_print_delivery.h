#pragma once
// Runs an instant print for a record of the open race and takes its text where the template
// says: a mail to the entrant's address (the mail password comes from the settings store,
// never from a template), then the clipboard. Window thread.

#include <string>

// The settings-store value that holds the password of the mail server used by instant prints.
inline constexpr const char* kInstantPrintMailPasswordValue = "Instant print mail password";

struct InstantPrintResult;

// False when the template did not run.
bool instantPrintAndDeliver(const std::string& templateName, int place, int record);

// Takes the text of a run made on the server for a client to its destination on the window
// thread (any thread may call it).
void deliverClientInstantPrint(const InstantPrintResult& result);

#pragma once
// The column dialog of a local run's results document for the online results service: which
// placeholder (or, for the Pellmark service, which result field) a column heading stands for.
// It is dialog 16 over GetHeader, or GetPXHeader when the race's online platform is Pellmark.

#include <optional>
#include <string>

// Asks on the UI thread: the placeholder (Pellmark: the result field's id); an empty text
// with ignore set after Ignore; nullopt after Cancel and "Ignore all remaining fields".
std::optional<std::string> askPlaceholderWithDialog(const std::string& heading, bool& ignore);

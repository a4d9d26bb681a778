#pragma once
// The prompts that answer a listing run's questions on the workstation: a number ("query")
// and a text ("querystr"), each in the program's one-line input box.

#include <optional>
#include <string>

// A number for the question; a question that reads as a number answers itself. nullopt when
// the prompt was cancelled; an answer that is no number is 0.
std::optional<int> askQueryNumber(const std::string& question, const std::string& message);
// A text for the question: only a question beginning with '?' is asked (the three texts
// under it), any other is its own answer. nullopt when the prompt was cancelled.
std::optional<std::string> askQueryString(const std::string& text1, const std::string& text2, const std::string& text3,
                                          const std::string& question);

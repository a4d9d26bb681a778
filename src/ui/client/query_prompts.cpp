/*
 * Answers a listing's questions, from the question itself where it already holds the answer,
 * otherwise from a one-line input box. A cancelled box gives nullopt, which callers must tell
 * apart from 0 or an empty text.
 */
#include "ui/client/query_prompts.h"

#include "core/debug_log.h"
#include "core/fixed_text.h"
#include "core/message_boxes.h"
#include "core/ui_host.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The number a text begins with, as "%d" reads it; nullopt when it begins with none.
std::optional<int> leadingNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(begin, &end, 10);
    // "12 laps" gives 12; "laps" gives nothing, as does a number outside the range of int. The INT
    // limits matter where long is wider than int.
    if (end == begin || errno == ERANGE || n < INT_MIN || n > INT_MAX) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

std::optional<int> askQueryNumber(const std::string& question, const std::string& message) {
    if (std::optional<int> n = leadingNumber(question)) return n;
    // With the message "Choose", the question "?Lane" prompts "Choose" with "(Lane)" on the next
    // line; a question without '?' or a lone "?" shows the message alone.
    const std::string prompt =
        question.size() > 1 && question[0] == '?' ? message + " \r\n(" + question.substr(1) + ")" : message;
    DebugLog("Execute myInput: %s, %s", prompt.c_str(), "");
    std::optional<std::string> answer = ui::uiHost().inputLine(kProductCaption, prompt, "", 63);
    if (!answer) {
        DebugLog("Not IDOK");
        return std::nullopt;
    }
    DebugLog("Got IDOK");
    return leadingNumber(*answer).value_or(0);
}

std::optional<std::string> askQueryString(const std::string& text1, const std::string& text2, const std::string& text3,
                                          const std::string& question) {
    if (question.empty() || question[0] != '?') return question;
    const std::string prompt = question.substr(1) + "\n\n" + text1 + "      " + text2 + "\n" + text3;
    std::optional<std::string> answer = ui::uiHost().inputLine(kProductCaption, prompt, "", 79);
    // Only a typed answer loses its trailing blanks; a question that answers itself is returned
    // unchanged.
    if (answer) trimRight(*answer);
    return answer;
}

// The prompts that answer a listing run's questions: what they ask, and what goes back.

#include "core/ui_host.h"
#include "ui/client/query_prompts.h"

#include <gtest/gtest.h>

namespace {

// Runs a prompt with the typed answer scripted: the prompt it showed (nullopt when none).
template <typename Ask>
std::optional<std::string> askedWith(const std::optional<std::string>& typed, Ask ask, decltype(ask())& answer) {
    ui::HeadlessUi& ui = ui::HeadlessUi::instance();
    // Reset before the run, so that the prompts counted below are this run's alone.
    ui.reset();
    ui::installUiHost(&ui);
    ui.scriptInput(typed);
    answer = ask();
    const std::vector<std::string> prompts = ui.inputPrompts();
    ui::installUiHost(nullptr);
    // No prompt means the question held its own answer; the caller's answer is filled in either
    // case.
    if (prompts.empty()) return std::nullopt;
    EXPECT_EQ(prompts.size(), 1u);
    // The host records "title: prompt".
    const std::string title = "Quoravel: ";
    // A prompt without the title comes back marked "untitled: ", so it fails the comparison
    // instead of passing unnoticed.
    return prompts[0].starts_with(title) ? prompts[0].substr(title.size()) : "untitled: " + prompts[0];
}

struct NumberCase {
    const char* question;
    const char* message;
    std::optional<std::string> typed;  // nullopt: cancelled; unused when nothing is asked
    std::optional<std::string> prompt;  // nullopt: nothing is asked
    std::optional<int> answer;
};

TEST(QueryPrompts, NumberPrompts) {
    // A question that starts with a number answers itself, and text after the number is ignored:
    // "-3 rows" gives -3. A leading "?" or an empty question asks, with any text after the "?" in
    // brackets under the message. Typed text that is no number gives 0, while cancelling gives no
    // answer at all.
    const NumberCase cases[] = {
        {"12", "RECORDS/PAGE", "", std::nullopt, 12},
        {"-3 rows", "RECORDS/PAGE", "", std::nullopt, -3},
        {"?Per page", "RECORDS/PAGE", "40", "RECORDS/PAGE \r\n(Per page)", 40},
        {"?", "RECORDS/PAGE", "7", "RECORDS/PAGE", 7},
        {"", "RECORDS/PAGE", "7", "RECORDS/PAGE", 7},
        {"?Per page", "RECORDS/PAGE", "abc", "RECORDS/PAGE \r\n(Per page)", 0},
        {"?Per page", "RECORDS/PAGE", std::nullopt, "RECORDS/PAGE \r\n(Per page)", std::nullopt},
    };
    for (const NumberCase& c : cases) {
        std::optional<int> answer;
        auto asked = [&](const auto& typed, auto ask) { return askedWith(typed, ask, answer); };
        // This call runs the prompt and fills the answer, so it must come before the check of the
        // answer.
        EXPECT_EQ(asked(c.typed, [&] { return askQueryNumber(c.question, c.message); }), c.prompt) << c.question;
        EXPECT_EQ(answer, c.answer) << c.question;
    }
}

struct TextCase {
    const char* question;
    std::optional<std::string> typed;
    std::optional<std::string> prompt;
    std::optional<std::string> answer;
};

TEST(QueryPrompts, TextPrompts) {
    // Here an empty question is itself the answer and asks nothing, unlike with the number prompt.
    // The text after "?" heads the prompt, above the other three arguments, and trailing blanks of
    // the typed answer are dropped: "10K   " gives "10K".
    const TextCase cases[] = {
        {"5K", "", std::nullopt, "5K"},
        {"", "", std::nullopt, ""},
        {"?EVENT", "10K   ", "EVENT\n\nT1      T2\n.Prompt", "10K"},
        {"?EVENT", std::nullopt, "EVENT\n\nT1      T2\n.Prompt", std::nullopt},
    };
    for (const TextCase& c : cases) {
        std::optional<std::string> answer;
        auto asked = [&](const auto& typed, auto ask) { return askedWith(typed, ask, answer); };
        EXPECT_EQ(asked(c.typed, [&] { return askQueryString("T1", "T2", ".Prompt", c.question); }), c.prompt)
            << c.question;
        EXPECT_EQ(answer, c.answer) << c.question;
    }
}

}  // namespace

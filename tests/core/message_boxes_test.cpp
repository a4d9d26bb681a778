/*
 * Drives the box, status pane, notice and debug log functions against a headless UI that answers
 * in place of a user. A test scripts answers, calls the function, then reads back what the UI
 * recorded. That UI is one shared instance and Settings is global, so each fixture test starts
 * with a reset, and tests that switch debugging on switch it off again. The log is read from the
 * current directory, which those tests move to a temporary folder.
 */
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/ui_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using ui::BoxAnswer;
using ui::BoxKind;

class MessageBoxes : public ::testing::Test {
protected:
    // The instance outlives each test, so leftover boxes or answers would upset the counts that
    // later tests check.
    void SetUp() override { headless().reset(); }
    static ui::HeadlessUi& headless() { return ui::HeadlessUi::instance(); }
};

struct AnswerCase {
    const char* name;
    BoxAnswer answer;
    char expected;
};

TEST_F(MessageBoxes, AnswersBecomeTheFamilysResultCharacters) {
    const AnswerCase yesNoCancel[] = {{"yes", BoxAnswer::Yes, 'Y'},
                                      {"no", BoxAnswer::No, 'N'},
                                      {"closed by its window button", BoxAnswer::Cancel, 'C'}};
    for (const auto& c : yesNoCancel) {
        headless().scriptAnswer(c.answer);
        EXPECT_EQ(yesNoCancelBox("Save %s?", "results"), c.expected) << c.name;
    }
    headless().scriptAnswer(BoxAnswer::No);
    EXPECT_EQ(yesNoBox("q"), 'N');
    headless().scriptAnswer(BoxAnswer::Cancel);
    EXPECT_FALSE(okCancelBox("q"));
    headless().scriptAnswer(BoxAnswer::Ok);
    EXPECT_TRUE(okCancelBox("q"));
    // No answer is scripted for this box; its result is still 'Y'.
    EXPECT_EQ(infoBox("done"), 'Y');

    auto boxes = headless().boxes();
    // Three boxes from the loop, one yesNoBox, two okCancelBox and one infoBox make seven.
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_EQ(boxes[0].kind, BoxKind::YesNoCancel);
    EXPECT_EQ(boxes[0].caption, "Quoravel");
    EXPECT_EQ(boxes[0].text, "Save results?");
}

TEST_F(MessageBoxes, SirenBoxesRepeatUntilTheirEndingAnswer) {
    // Retry shows the box again; only Cancel (or Esc) ends it.
    headless().scriptAnswer(BoxAnswer::Retry);
    headless().scriptAnswer(BoxAnswer::Retry);
    headless().scriptAnswer(BoxAnswer::Cancel);
    // Two Retry answers and the Cancel use up three boxes, and ending by Cancel gives 'N'.
    EXPECT_EQ(sirenBox("Bib %d not found", 12), 'N');
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "Bib 12 not found\r\nPress Esc or Cancel to continue");

    headless().reset();
    // With the yes/no form Cancel does not end the box: it is shown again and takes the No, hence
    // two boxes.
    headless().scriptAnswer(BoxAnswer::Cancel);
    headless().scriptAnswer(BoxAnswer::No);
    EXPECT_EQ(sirenYesNoBox("Duplicate?"), 'N');
    EXPECT_EQ(headless().boxes().size(), 2u);
}

TEST_F(MessageBoxes, TextsAreCutAt511Characters) {
    std::string longText(600, 'x');
    infoBox("%s", longText.c_str());
    // Of the 600 characters the first 511 are kept; the length counts no terminator.
    EXPECT_EQ(headless().boxes().back().text.size(), 511u);
}

TEST_F(MessageBoxes, StatusTextGoesToTheGeneralPane) {
    setStatusText("Sending %d of %d", 2, 5);
    EXPECT_EQ(headless().paneText(ui::StatusPane::Status), "Sending 2 of 5");
}

TEST_F(MessageBoxes, NoticesWaitForNobodyAndGoToTheDebugLog) {
    qvtest::TempDir dir;
    qvtest::ScopedCurrentDir cwd(dir.path());
    Settings.debug = 1;
    NOTICE(LOG_WARNING, "MessageBoxes", "Port %d is busy", 5);
    Settings.debug = 0;
    EXPECT_TRUE(headless().boxes().empty());
    auto notices = headless().notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].caption, "Quoravel");
    EXPECT_EQ(notices[0].text, "Port 5 is busy");
    EXPECT_NE(qvtest::readFile("Debug.txt").find(": Notice: Port 5 is busy\r\n"), std::string::npos);
}

TEST_F(MessageBoxes, AQuestionAskedForLaterTakesItsFirstAnswerUnlessWithdrawn) {
    auto slot = std::make_shared<ui::AnswerSlot>();
    // Asking returns at once with the slot still empty; the answer arrives later through fill().
    headless().ask({BoxKind::YesNo, "Quoravel", "Keep it?", {}, -1}, slot);
    EXPECT_FALSE(slot->answer());
    ASSERT_EQ(headless().openQuestions().size(), 1u);
    slot->fill({BoxAnswer::No, -1});
    // The slot already holds No, so this second answer changes nothing.
    slot->fill({BoxAnswer::Yes, -1});
    ASSERT_TRUE(slot->answer());
    EXPECT_EQ(slot->answer()->button, BoxAnswer::No);
    EXPECT_TRUE(headless().openQuestions().empty());

    auto withdrawn = std::make_shared<ui::AnswerSlot>();
    withdrawn->withdraw();
    withdrawn->fill({BoxAnswer::Yes, -1});
    EXPECT_FALSE(withdrawn->answer()) << "an answer to a withdrawn question counts for nothing";
}

TEST(DebugLogFile, WrittenOnlyWhileDebugIsOnAndTextKeptAsIs) {
    qvtest::TempDir dir;
    qvtest::ScopedCurrentDir cwd(dir.path());
    Settings.debug = 0;
    DebugLog("not written");
    EXPECT_FALSE(std::filesystem::exists("Debug.txt"));
    Settings.debug = 1;
    // The percent sign comes in as an argument, so it must reach the file without being read as a
    // format.
    DebugLog("%s", "100% done");
    DebugLog("Home path:%s", "/opt/qv/");
    Settings.debug = 0;
    std::string text = qvtest::readFile("Debug.txt");
    // "YYYY-MM-DD hh:mm:ss.mmm: " then the text and CR LF.
    ASSERT_GT(text.size(), 25u);
    EXPECT_EQ(text[4], '-');
    // The point is at offset 19, the milliseconds at 20 to 22 and the colon and blank at 23 and
    // 24, so the text starts at 25.
    EXPECT_EQ(text.substr(19, 6), std::string(".") + text.substr(20, 3) + ": ");
    EXPECT_EQ(text.substr(25, 11), "100% done\r\n");
    EXPECT_NE(text.find(": Home path:/opt/qv/\r\n"), std::string::npos);

    // A text longer than a line is cut at 4175 characters, the line still whole.
    std::filesystem::remove("Debug.txt");
    Settings.debug = 1;
    DebugLog("%s", std::string(5000, 'x').c_str());
    Settings.debug = 0;
    text = qvtest::readFile("Debug.txt");
    // Prefix, cut text and CR LF add up to 4202 bytes; the cut must not cost the line its ending.
    EXPECT_EQ(text.size(), 25u + 4175u + 2u);
    EXPECT_EQ(text.substr(25), std::string(4175, 'x') + "\r\n");
}

}  // namespace

// Questions answered from the keyboard and the title bar: Esc and the close button give every
// box of the message-box family its negative answer, whatever its default button, so the
// questions that guard exit and erasing keep the program and the race. The questions that
// hold up nothing take Esc and Enter the same way.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_state.h"
#include "racedb/results_store.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/question_window.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qvtest::ModalAnswers;
using ui::BoxAnswer;
using ui::BoxKind;

struct DismissCase {
    const char* name;
    BoxKind kind;
    BoxAnswer answer;
};

const DismissCase kDismissCases[] = {
    {"Yes/No", BoxKind::YesNo, BoxAnswer::No},
    {"Yes/No alert", BoxKind::YesNoAlert, BoxAnswer::No},
    {"Yes/No with No the default", BoxKind::YesNoDefaultNo, BoxAnswer::No},
    {"Yes/No/Cancel", BoxKind::YesNoCancel, BoxAnswer::Cancel},
    {"siren Yes/No/Cancel", BoxKind::SirenYesNo, BoxAnswer::Cancel},
    {"OK/Cancel", BoxKind::OkCancel, BoxAnswer::Cancel},
    {"siren Retry/Cancel", BoxKind::Siren, BoxAnswer::Cancel},
    {"information", BoxKind::Info, BoxAnswer::Ok},
    {"warning", BoxKind::Warning, BoxAnswer::Ok},
};

class QuestionsWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void TearDown() override {
        ui::installUiHost(&ui::HeadlessUi::instance());
        MainWindowTest::TearDown();
    }
    // The boxes from here on are real windows.
    static void realBoxes() { ui::installUiHost(&WxUiHost::instance()); }
};

TEST_F(QuestionsWithRealKeysTest, EscapeAndTheCloseButtonGiveEveryBoxItsNegativeAnswer) {
    realBoxes();
    for (const DismissCase& c : kDismissCases) {
        for (bool key : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (key ? ", Escape" : ", close button"));
            ModalAnswers answers({key ? ModalAnswers::keys("Escape") : ModalAnswers::closeButton()});
            const BoxAnswer got = WxUiHost::instance().showMessageBox(c.kind, "Quoravel", "Go on?");
            EXPECT_EQ(answers.answered(), 1);
            EXPECT_FALSE(answers.timedOut()) << "the box stayed open";
            EXPECT_EQ(got, c.answer);
        }
    }
}

TEST_F(QuestionsWithRealKeysTest, QuestionsThatHoldUpNothingTakeEscapeAndEnterAsTheBoxesDo) {
    struct KeyCase {
        const char* name;
        ui::Question question;
        const char* keys;
        BoxAnswer button;
        int choice;
    };
    const std::vector<std::string> lines{"Start", "5K", "10K"};
    const KeyCase cases[] = {
        {"Yes/No, Escape", {BoxKind::YesNo, "Quoravel", "Go on?", {}, -1}, "Escape", BoxAnswer::No, -1},
        {"Yes/No/Cancel, Escape", {BoxKind::YesNoCancel, "Quoravel", "Go on?", {}, -1}, "Escape", BoxAnswer::Cancel, -1},
        {"Yes/No, Enter", {BoxKind::YesNo, "Quoravel", "Go on?", {}, -1}, "Return", BoxAnswer::Yes, -1},
        {"list, Escape", {BoxKind::YesNo, "Pick", "Which?", lines, 0}, "Escape", BoxAnswer::Cancel, -1},
        {"list, End and Enter", {BoxKind::YesNo, "Pick", "Which?", lines, 0}, "End Return", BoxAnswer::Ok, 2},
    };
    auto pumpUntil = [](const std::function<bool()>& done) {
        // 20 s at most: a loaded machine can take seconds to hand the focus over.
        for (int i = 0; i < 2000 && !done(); ++i) wait(10);
        return done();
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto slot = std::make_shared<ui::AnswerSlot>();
        WxUiHost::instance().ask(c.question, slot);
        QuestionWindow* window = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* q = dynamic_cast<QuestionWindow*>(w); q && q->IsShown()) window = q;
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->IsModal());
        qvtest::focusForKeys(*window);
        ASSERT_TRUE(pumpUntil([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && wxGetTopLevelParent(focus) == window;
        })) << "no keyboard focus";
        qvtest::pressKeys(c.keys);
        ASSERT_TRUE(pumpUntil([&] { return slot->answer().has_value(); })) << "no answer";
        EXPECT_EQ(slot->answer()->button, c.button);
        EXPECT_EQ(slot->answer()->choice, c.choice);
        pump();
    }
}

TEST_F(QuestionsWithRealKeysTest, EscapeOnTheExitQuestionKeepsTheProgramAndTheRace) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    realBoxes();
    ModalAnswers answers({ModalAnswers::keys("Escape")});
    frame_->Close();
    if (wxTheApp->IsScheduledForDestruction(frame_)) frame_ = nullptr;  // it exited
    pump();
    EXPECT_EQ(answers.answered(), 1);
    EXPECT_FALSE(answers.timedOut());
    EXPECT_NE(frame_, nullptr) << "Esc on \"Exit from Quoravel?\" exited";
    EXPECT_TRUE(raceState().raceOpen);
}

TEST_F(QuestionsWithRealKeysTest, EscapeOnBothEraseQuestionsErasesNothing) {
    workspace_->OpenRace(form());
    const int bibs = findResdefByName("5K")->getN_bibs();
    ASSERT_GT(bibs, 0);
    realBoxes();
    ModalAnswers answers({ModalAnswers::keys("Escape"), ModalAnswers::keys("Escape")}, std::chrono::seconds(5));
    command(CM_ERASE_ALL_NAMES);
    EXPECT_EQ(answers.answered(), 1) << "the first Esc must end the erasing";
    EXPECT_FALSE(answers.timedOut());
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_EQ(fs::file_size(raceDir() / "sample.DTA"),
              fs::file_size(fs::path(QV_SOURCE_DIR) / "samples/sample/sample.DTA"));
    ASSERT_NE(findResdefByName("5K"), nullptr);
    EXPECT_EQ(findResdefByName("5K")->getN_bibs(), bibs);
}

}  // namespace

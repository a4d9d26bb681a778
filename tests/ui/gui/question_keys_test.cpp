// Questions answered from the keyboard and the title bar: Esc and the close button give every
// box of the message-box family its negative answer, whatever its default button, so the
// questions that guard exit and erasing keep the program and the race.

#include "main_window_helpers.h"
#include "real_keys_helpers.h"

#include "core/client_state.h"
#include "racedb/results_store.h"
#include "ui/client.h"
#include "ui/command_ids.h"
#include "ui/main_frame.h"
#include "ui/wx_ui_host.h"

#include <gtest/gtest.h>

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

TEST_F(QuestionsWithRealKeysTest, EscapeOnTheExitQuestionKeepsTheProgramAndTheRace) {
    client_->OpenRace(form());
    ASSERT_TRUE(clientState().raceOpen);
    realBoxes();
    ModalAnswers answers({ModalAnswers::keys("Escape")});
    frame_->Close();
    if (wxTheApp->IsScheduledForDestruction(frame_)) frame_ = nullptr;  // it exited
    pump();
    EXPECT_EQ(answers.answered(), 1);
    EXPECT_FALSE(answers.timedOut());
    EXPECT_NE(frame_, nullptr) << "Esc on \"Exit from Quoravel?\" exited";
    EXPECT_TRUE(clientState().raceOpen);
}

TEST_F(QuestionsWithRealKeysTest, EscapeOnBothEraseQuestionsErasesNothing) {
    client_->OpenRace(form());
    const int bibs = findResdefByName("5K")->getN_bibs();
    ASSERT_GT(bibs, 0);
    realBoxes();
    ModalAnswers answers({ModalAnswers::keys("Escape"), ModalAnswers::keys("Escape")}, std::chrono::seconds(5));
    command(CM_ERASE_ALL_NAMES);
    EXPECT_EQ(answers.answered(), 1) << "the first Esc must end the erasing";
    EXPECT_FALSE(answers.timedOut());
    EXPECT_TRUE(clientState().raceOpen);
    EXPECT_EQ(fs::file_size(raceDir() / "sample.DTA"),
              fs::file_size(fs::path(QV_SOURCE_DIR) / "samples/sample/sample.DTA"));
    ASSERT_NE(findResdefByName("5K"), nullptr);
    EXPECT_EQ(findResdefByName("5K")->getN_bibs(), bibs);
}

}  // namespace

// The results editor on a race opened as the program opens it: bibs that are not in the
// database become runners through put_db.
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/database_state.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "support/session_fixture_helpers.h"

#include <gtest/gtest.h>

namespace {

using qvtest::fieldOf;
using qvtest::SessionRace;
using ui::BoxAnswer;

class ResultsEditorSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        event = findResdefByName("5K");
        ASSERT_NE(event, nullptr);
        ui::HeadlessUi::instance().reset();
    }

    SessionRace race;
    EventResults* event = nullptr;
};

TEST_F(ResultsEditorSession, ImportedAndTypedUnknownBibsAreAddedThroughPutDb) {
    Settings.notFoundAdded = true;
    Settings.popupForDuplicates = false;
    const int before = dbState().n_records;
    race.write("bibs.fna", "101\r\n777\r\n778\r\n");
    EditorCallbacks callbacks;
    callbacks.chooseFile = [&](EditorFileKind kind, bool save, const std::string&) {
        EXPECT_EQ(kind, EditorFileKind::Numbers);
        EXPECT_FALSE(save);
        return std::optional<std::string>(race.dir().folder() + "bibs.fna");
    };
    event->editorMode = kEditBibs;
    ResultsEditorModel m(*event, 0, callbacks);
    ASSERT_TRUE(m.setup());
    // 777: add it, and add every further unknown without asking.
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
    m.command(EditorCommand::ImportNumbersReplace);
    const auto shown = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text,
              "Number 777 in position 1 not found.\nY: Add to database.\nN: Don't add to database.\nCancel: Quit.");
    EXPECT_EQ(shown[1].text, "Do you want ALL unknowns added to database?");
    ASSERT_EQ(event->getN_bibs(), 3);
    EXPECT_EQ(event->getFin(1), 1);
    EXPECT_EQ(event->getFin(2), before);
    EXPECT_EQ(event->getFin(3), before + 1);
    EXPECT_EQ(fieldOf(race.record(before), "Bib"), "777");
    EXPECT_EQ(fieldOf(race.record(before + 1), "Bib"), "778");

    // A typed bib that is not found is added too and stored at the cursor's row.
    m.setVisibleRows(20);
    m.command(EditorCommand::Last);
    m.typeLine("779");
    ASSERT_EQ(event->getN_bibs(), 4);
    EXPECT_EQ(event->getFin(4), before + 2);
    EXPECT_EQ(fieldOf(race.record(before + 2), "Bib"), "779");
    EXPECT_EQ(m.statusLines().back(), "Number 779 not found. Added to database.");
    // The rows show the new runner's bib.
    EXPECT_EQ(m.rows(3, 1, 80).at(0).bibText, "  779");
}

}  // namespace

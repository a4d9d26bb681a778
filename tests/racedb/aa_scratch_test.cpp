/*
 * Replays a place being deleted while a message box is open in the middle of a typed editor
 * command, for races with one, two and three places. HookUi runs the deletion from inside the box,
 * and the cursor, the kept command line and the stored places are printed. Only the setup is
 * asserted; the outcome is there to be read.
 */
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include <gtest/gtest.h>
#include <functional>

namespace zzscratch {
struct HookUi : ui::HeadlessUi {
    std::function<void()> hook;
    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override {
        std::printf("BOX: %s\n", text.c_str());
        // The hook is copied and cleared before it runs, so it fires once, even if it brings up a
        // box itself.
        if (hook) { auto h = hook; hook = nullptr; h(); }
        return ui::HeadlessUi::showMessageBox(kind, caption, text);
    }
};
class Scratch : public qvtest::OpenRaceTest {};
void dump(LocalEventResults* e) {
    for (int p = 1; p <= std::max(e->getN_bibs(), e->getN_times()); ++p)
        std::printf("  %d: %d %d\n", p, p <= e->getN_bibs() ? e->getFin(p) : -9, p <= e->getN_times() ? e->getTime(p) : -9);
}
TEST_F(Scratch, F5BoxDelete) {
    db.addRecords(10);
    for (int places : {1, 2, 3}) {
        LocalEventResults* e = addEvent("5K" + std::to_string(places), 100);
        // Times rise with the place: 361000 for place 1, 362000 for place 2.
        for (int i = 1; i <= places; ++i) ASSERT_EQ(e->storeRead(::ResultsStore::ReadKind::Finish, i, 360000 + i * 1000), ::ResultsStore::ReadStore::Ok);
        Settings.editResultsMode = EDIT_RESULTS_NONE;
        ResultsEditorModel m(*e, 0);
        ASSERT_TRUE(m.setup());
        m.setVisibleRows(20);
        m.command(EditorCommand::ModeBoth);
        m.typeLine("#2");
        m.rows(0, 20, 80);
        HookUi ui;
        ui::installUiHost(&ui);
        ui.hook = [e] { std::printf("delete: %d\n", e->deletePlace(1, kAnyRunner)); };
        ui.scriptAnswer(ui::BoxAnswer::Ok);
        std::printf("places %d cursor %d follows %d\n", places, m.cursor(), m.followsEnd());
        m.typeLine("8 1:00:00.00");
        std::printf("line kept: '%s'\n", m.commandLineText().c_str());
        dump(e);
        // The hooked host is local to this round, so it is replaced before it goes out of scope.
        ui::installUiHost(&ui::HeadlessUi::instance());
    }
}
}

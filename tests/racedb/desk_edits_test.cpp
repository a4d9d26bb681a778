// QVServer's results editor while another desk changes the same event (a workstation's request
// lands on it between the timer's keys, or while one of the editor's boxes is up): each edit
// goes by what the timer saw when he pressed its key, and where that place changed since,
// nothing is changed and he is told. Seeded random sequences of such edits, reads and the
// other desk's changes end where the places model does.

#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include "support/places_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

// A named namespace: the folder's test files are compiled together.
namespace desk_edits {

using qvtest::finishOrder;
using qvtest::times;
using Kind = ResultsStore::ReadKind;

constexpr int kHour = 360000;
constexpr const char* kChanged = "has changed since it was shown (another desk or a read changed it)";

// The editor's boxes: each runs `whileUp` (once) before it is answered as a timer who says
// yes to everything would.
class BoxesWithADeskBehind : public ui::HeadlessUi {
public:
    std::function<void()> whileUp;
    std::vector<std::string> texts;
    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override {
        texts.push_back(text);
        if (whileUp) std::exchange(whileUp, nullptr)();
        if (kind == ui::BoxKind::YesNoDefaultNo || kind == ui::BoxKind::SirenYesNo) return ui::BoxAnswer::Yes;
        return ui::HeadlessUi::showMessageBox(kind, caption, text);
    }
    bool saidChanged() const {
        return std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.find(kChanged) != std::string::npos; });
    }
};

class DeskEdits : public qvtest::OpenRaceTest {
protected:
    void SetUp() override {
        OpenRaceTest::SetUp();
        db.addRecords(400);
        saved_ = Settings;
        Settings.fractionalTimes = true;
        Settings.autoRefresh = false;
        Settings.warnOnDelete = true;
        Settings.popupForDuplicates = false;
        Settings.notFoundAdded = false;
        Settings.editResultsMode = EDIT_RESULTS_NONE;
        ui::installUiHost(&boxes);
    }
    void TearDown() override {
        ui::installUiHost(&ui::HeadlessUi::instance());
        Settings = saved_;
        OpenRaceTest::TearDown();
    }

    // A fresh 5K of finishers 1 .. n (runner r at kHour + r * 100), from chip reads or typed,
    // its editor in a mode on a place, the rows painted.
    std::unique_ptr<ResultsEditorModel> open(EditorCommand mode, int place, bool chips = true, int n = 4) {
        free_events();
        event = addEvent("5K", 200);
        for (int r = 1; r <= n; ++r) {
            if (chips) EXPECT_EQ(event->storeRead(Kind::Finish, r, kHour + r * 100), ResultsStore::ReadStore::Ok);
            else EXPECT_EQ(event->insertPlace(r, r, kHour + r * 100, 0), kResultsOk);
        }
        auto m = std::make_unique<ResultsEditorModel>(*event, 0);
        EXPECT_TRUE(m->setup());
        m->setVisibleRows(40);
        m->command(mode);
        m->typeLine("#" + std::to_string(place));
        m->rows(m->top(), 40, 80);
        boxes.texts.clear();
        return m;
    }

    LocalEventResults* event = nullptr;
    BoxesWithADeskBehind boxes;
    ProgramSettings saved_;
    qvtest::UnforcedDiskWrites unforced_;
};

std::vector<int> chipTimes(std::vector<int> runners) {
    for (int& r : runners) r = kHour + r * 100;
    return runners;
}

// Each edit with the timer at place 2 while the other desk takes out place 1 (a box up, or
// between the paint and the key): nothing changes but the other desk's change, and the timer is
// told. The placeholder of Ctrl+Enter, moved up by the other desk, goes alone at Esc.
TEST_F(DeskEdits, AnEditWhosePlaceAnotherDeskChangedChangesNothingAndSaysSo) {
    struct Case {
        const char* name;
        EditorCommand mode;
        std::function<void(ResultsEditorModel&, LocalEventResults&)> edit;
        bool told;
        bool chips = true;  // the places came from chip reads (else typed: one list may move)
    };
    const auto otherDesk = [](LocalEventResults& e) { EXPECT_EQ(e.deletePlace(1, 1), kResultsOk); };
    // The placeholder put in at place 2 stands at place 1 when Esc takes it out.
    const auto cancelledInsertion = [&](ResultsEditorModel& m, LocalEventResults& e) {
        m.command(EditorCommand::Insert);
        ASSERT_TRUE(e.getFin(2) == -1 || e.getTime(2) == -1) << "no placeholder at place 2";
        otherDesk(e);
        m.command(EditorCommand::EditCancelled);
    };
    // A key whose box is up while the other desk changes the place; a key pressed after it did.
    const auto underBox = [&](EditorCommand key) {
        return [&, key](ResultsEditorModel& m, LocalEventResults&) {
            boxes.whileUp = [&] { otherDesk(*event); };
            m.command(key);
        };
    };
    const auto afterPaint = [&](EditorCommand key) {
        return [&, key](ResultsEditorModel& m, LocalEventResults& e) {
            otherDesk(e);
            m.command(key);
        };
    };
    const Case cases[] = {
        {"an F5 line whose box is up", EditorCommand::ModeBoth,
         [&](ResultsEditorModel& m, LocalEventResults&) {
             boxes.whileUp = [&] { otherDesk(*event); };
             m.typeLine("50 0:00:00.05");
             EXPECT_EQ(m.commandLineText(), "50 0:00:00.05") << "the line is kept";
         },
         true},
        {"F2 in F5 while delete? is up", EditorCommand::ModeBoth, underBox(EditorCommand::Delete), true},
        {"F2 on a time while delete? is up", EditorCommand::ModeTimes,
         [&](ResultsEditorModel& m, LocalEventResults& e) {
             ASSERT_EQ(e.setTime(kHour + 900), kResultsOk);  // a time alone at place 5
             m.typeLine("#5");
             m.rows(m.top(), 40, 80);
             boxes.whileUp = [&] { otherDesk(*event); };
             m.command(EditorCommand::Delete);
             EXPECT_EQ(times(e).back(), kHour + 900);
             ASSERT_TRUE(e.deleteTime(4));
         },
         true},
        {"Alt+F2 while its box is up", EditorCommand::ModeBoth, underBox(EditorCommand::EraseFromCursor), true},
        {"Alt+Down after a paint", EditorCommand::ModeBoth, afterPaint(EditorCommand::MoveDown), true},
        {"Alt+Up after a paint", EditorCommand::ModeBoth, afterPaint(EditorCommand::MoveUp), true},
        {"Ctrl+Enter, then Esc in F5", EditorCommand::ModeBoth, cancelledInsertion, false},
        {"Ctrl+Enter, then Esc in numbers mode", EditorCommand::ModeBibs, cancelledInsertion, false},
        {"Ctrl+Enter, then Esc in numbers mode over typed places", EditorCommand::ModeBibs, cancelledInsertion, false,
         false},
        {"Ctrl+Enter, then Esc in times mode", EditorCommand::ModeTimes, cancelledInsertion, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = open(c.mode, 2, c.chips);
        c.edit(*m, *event);
        boxes.whileUp = nullptr;
        EXPECT_EQ(finishOrder(*event), (std::vector<int>{2, 3, 4}));
        EXPECT_EQ(times(*event), chipTimes({2, 3, 4}));
        EXPECT_EQ(boxes.saidChanged(), c.told);
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(event->placeFlags(p) & kPlaceTogether, c.chips ? kPlaceTogether : 0u) << "place " << p;
    }
}

// Ctrl+Z puts what F2 took back between the places it stood between, in the lists F2 changed,
// wherever reads and another desk moved them since; where those neighbours are gone, or a
// runner's read would come off its time, nothing goes back and the timer is told.
TEST_F(DeskEdits, CtrlZPutsTheDeletedBackBetweenItsNeighboursOrNothingAndSaysSo) {
    struct Case {
        const char* name;
        EditorCommand mode;
        bool chips;  // the places came from chip reads (else typed)
        int place;   // deleted by F2
        std::function<void(LocalEventResults&)> meanwhile;
        std::vector<int> runners, times;  // after Ctrl+Z (empty: as before it)
        const char* said = nullptr;       // what the box says, when one comes
    };
    const auto placeAbove = [](LocalEventResults& e) { EXPECT_EQ(e.insertPlace(1, 50, kHour + 50, 0), kResultsOk); };
    const auto firstOut = [](LocalEventResults& e) { EXPECT_EQ(e.deletePlace(1, 1), kResultsOk); };
    const auto t = [](int r) { return kHour + r * 100; };
    const Case cases[] = {
        {"F5, a place put in above", EditorCommand::ModeBoth, true, 2, placeAbove, {50, 1, 2, 3, 4},
         {kHour + 50, t(1), t(2), t(3), t(4)}},
        {"F5 on the last place, place 1 taken out and reads after", EditorCommand::ModeBoth, true, 4,
         [&](LocalEventResults& e) {
             firstOut(e);
             for (int r : {5, 6}) EXPECT_EQ(e.storeRead(Kind::Finish, r, t(r)), ResultsStore::ReadStore::Ok);
         },
         {2, 3, 4, 5, 6}, chipTimes({2, 3, 4, 5, 6})},
        {"F5, the place before taken out", EditorCommand::ModeBoth, true, 2, firstOut, {}, {}, kChanged},
        {"F3 over typed places, a place put in above", EditorCommand::ModeBibs, false, 2, placeAbove, {50, 1, 2, 3, 4},
         {kHour + 50, t(1), t(2), t(3), t(4)}},
        {"F4 over typed places, a place put in above", EditorCommand::ModeTimes, false, 2, placeAbove,
         {50, 1, 2, 3, 4}, {kHour + 50, t(1), t(2), t(3), t(4)}},
        {"F3 over typed places, a chip read after", EditorCommand::ModeBibs, false, 2,
         [&](LocalEventResults& e) { EXPECT_EQ(e.storeRead(Kind::Finish, 5, t(5)), ResultsStore::ReadStore::Ok); },
         {}, {}, "would part them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = open(c.mode, c.place, c.chips);
        m->command(EditorCommand::Delete);
        c.meanwhile(*event);
        const std::vector<int> runners = finishOrder(*event), held = times(*event);
        boxes.texts.clear();
        m->command(EditorCommand::UndoDelete);
        EXPECT_EQ(finishOrder(*event), c.runners.empty() ? runners : c.runners);
        EXPECT_EQ(times(*event), c.times.empty() ? held : c.times);
        if (c.said) {
            EXPECT_EQ(boxes.texts.size(), 1u);
            if (!boxes.texts.empty()) {
                EXPECT_NE(boxes.texts[0].find(c.said), std::string::npos) << boxes.texts[0];
            }
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
        if (c.chips && c.runners.size() > 0) {
            for (int p = 1; p <= event->getN_bibs(); ++p) {
                EXPECT_EQ(event->placeFlags(p) & kPlaceTogether, event->getFin(p) == 50 ? 0u : kPlaceTogether) << p;
            }
        }
    }
}

// Seeded random sequences in F5: chip reads, and the other desk putting places in and taking
// them out, land between the timer's keys and while his boxes are up; he deletes, moves,
// inserts and cancels, and types lines at places. An edit goes where the place still holds what
// the rows showed, else nothing changes. The event ends each step where the model does.
class DeskSequence {
public:
    DeskSequence(LocalEventResults& e, BoxesWithADeskBehind& boxes, unsigned seed) : e_(e), boxes_(boxes), rng_(seed) {}

    int refused = 0;  // edits whose place another desk changed
    int putBack = 0;  // deleted places Ctrl+Z put back

    void run(int steps) {
        m_ = std::make_unique<ResultsEditorModel>(e_, 0);
        ASSERT_TRUE(m_->setup());
        m_->setVisibleRows(60);
        m_->command(EditorCommand::ModeBoth);
        for (int i = 0; i < 3; ++i) read();
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int what = pick(0, 9);
            if (what < 2 || model_.places().size() < 2) read();
            else edit(what);
            check();
        }
        m_.reset();
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    void read() {
        const int r = nextRunner_++;
        clock_ += pick(10, 300);
        ASSERT_EQ(e_.storeRead(Kind::Finish, r, kHour + clock_), ResultsStore::ReadStore::Ok);
        model_.chipRead(r, kHour + clock_);
    }

    // Another desk's change: a place put in or taken out, or a read. `placeholder`: the place of
    // the editor's placeholder row in the event (the other desk sees it; the model has none).
    void otherDesk(int placeholder = 0) {
        const int size = static_cast<int>(model_.places().size());
        const auto inEvent = [placeholder](int q) { return placeholder > 0 && q >= placeholder ? q + 1 : q; };
        const int what = pick(0, 2);
        if (what == 0 && size > 0) {
            const int q = pick(1, size);
            ASSERT_EQ(e_.deletePlace(inEvent(q), *model_.places()[static_cast<size_t>(q - 1)].runner), kResultsOk);
            model_.deletePlace(q);
        } else if (what == 1) {
            const int q = pick(1, size + 1), r = nextRunner_++;
            const int t = kHour + pick(0, std::max(clock_, 1));
            ASSERT_EQ(e_.insertPlace(inEvent(q), r, t, 0), kResultsOk);
            model_.insertPlace(q, r, t, false);
        } else {
            read();
        }
    }
    // Another desk's change now, or while the edit's box is up, or none.
    void meanwhile() {
        const int when = pick(0, 2);
        if (when == 0) otherDesk();
        else if (when == 1) boxes_.whileUp = [this] { otherDesk(); };
    }

    using Seen = std::pair<std::optional<int>, std::optional<int>>;
    Seen seen(int place) const {
        const auto& places = model_.places();
        if (place < 1 || place > static_cast<int>(places.size())) return {};
        const auto& p = places[static_cast<size_t>(place - 1)];
        return {p.runner, p.time};
    }
    void to(int place) {
        m_->typeLine("#" + std::to_string(place));
        m_->rows(m_->top(), 60, 80);
        boxes_.texts.clear();
    }

    void edit(int what) {
        const int size = static_cast<int>(model_.places().size());
        const int place = pick(1, what == 7 ? size - 1 : size);
        to(place);
        if (m_->cursor() != place - 1) {
            ADD_FAILURE() << "the editor did not go to place " << place;
            return;
        }
        const Seen before = seen(place - 1), here = seen(place), next = seen(place + 1);
        meanwhile();
        const auto asSeen = [&] { return seen(place) == here; };
        if (what < 5) {
            // A new runner with a time, at the place: below the previous time now and then.
            const int r = nextRunner_++;
            const int t = kHour + pick(0, clock_ + 100);
            char text[40];
            std::snprintf(text, sizeof text, "%d %d:%02d:%02d.%02d", r, t / 360000, t / 6000 % 60, t / 100 % 60, t % 100);
            m_->typeLine(text);
            boxes_.whileUp = nullptr;
            if (asSeen()) {
                model_.insertPlace(place, r, t, false);
                EXPECT_EQ(m_->commandLineText(), "");
                return;
            }
            EXPECT_EQ(m_->commandLineText(), text) << "the line is kept";
            m_->setCommandLineText("");
        } else if (what < 7) {
            const qvtest::PlacesModel::Place deleted = model_.places()[static_cast<size_t>(place - 1)];
            m_->command(EditorCommand::Delete);
            boxes_.whileUp = nullptr;
            if (asSeen()) {
                model_.deletePlace(place);
                if (pick(0, 1) == 0) undo(deleted, place, before, next);
                return;
            }
        } else if (what < 8) {
            m_->command(EditorCommand::MoveDown);
            boxes_.whileUp = nullptr;
            if (asSeen() && seen(place + 1) == next) {
                model_.swapPlaces(place, place + 1, 3);
                return;
            }
        } else {
            boxes_.whileUp = nullptr;
            m_->command(EditorCommand::Insert);
            if (!m_->inPlaceEdit().open) return;  // nothing was put in
            const std::vector<int> runners = finishOrder(e_);
            const auto at = std::find(runners.begin(), runners.end(), -1);
            ASSERT_NE(at, runners.end()) << "no placeholder";
            otherDesk(static_cast<int>(at - runners.begin()) + 1);
            m_->command(EditorCommand::EditCancelled);
            return;
        }
        EXPECT_TRUE(boxes_.saidChanged()) << "nothing said the place had changed (edit " << what << ")";
        ++refused;
    }

    // Ctrl+Z after F2 took the place (another desk's change before it now and then): back
    // between the places the rows showed next to it, else nothing, with a word.
    void undo(const qvtest::PlacesModel::Place& deleted, int place, const Seen& before, const Seen& after) {
        boxes_.texts.clear();
        if (pick(0, 1) == 0) otherDesk();
        const auto neighbour = [](const Seen& s) {
            qvtest::PlacesModel::Place p;
            p.runner = s.first;
            p.time = s.second;
            return p;
        };
        m_->command(EditorCommand::UndoDelete);
        if (model_.putBack(3, deleted, neighbour(before), neighbour(after), place) == qvtest::PlacesModel::Outcome::Moved) {
            EXPECT_TRUE(boxes_.saidChanged()) << "nothing said the deleted place's neighbours had changed";
            ++refused;
        } else {
            ++putBack;
        }
    }

    void check() {
        const std::vector<int> runners = finishOrder(e_), held = times(e_);
        EXPECT_EQ(runners, model_.runnerList()) << model_.describe();
        EXPECT_EQ(held, model_.timeList()) << model_.describe();
        EXPECT_EQ(std::count(runners.begin(), runners.end(), -1) + std::count(held.begin(), held.end(), -1), 0)
            << "a placeholder was left";
    }

    LocalEventResults& e_;
    BoxesWithADeskBehind& boxes_;
    std::mt19937 rng_;
    std::unique_ptr<ResultsEditorModel> m_;
    qvtest::PlacesModel model_;
    int nextRunner_ = 1;
    int clock_ = 0;
};

TEST_F(DeskEdits, SeededSequencesOfEditsAndAnotherDesksChangesEndWhereTheModelDoes) {
    int refused = 0, putBack = 0;
    for (unsigned seed = 1; seed <= 200 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        free_events();
        event = addEvent("5K", 400);
        DeskSequence sequence(*event, boxes, seed);
        sequence.run(30);
        refused += sequence.refused;
        putBack += sequence.putBack;
    }
    EXPECT_GT(refused, 200) << "few edits met another desk's change";
    EXPECT_GT(putBack, 100) << "few deleted places were put back";
}

}  // namespace desk_edits

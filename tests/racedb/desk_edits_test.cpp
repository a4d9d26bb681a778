// QVServer's results editor while another desk changes the same event (a workstation's request
// lands on it between the timer's keys, or while one of the editor's boxes is up): the
// scenarios both programs share (support/desk_scenarios.h) run here in process, and seeded
// random sequences of such edits, reads and the other desk's changes end where the places
// model does.

#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include "support/desk_scenarios.h"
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
constexpr const char* kNotPutBack = "was not put back: the places next to it have changed";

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

    LocalEventResults* event = nullptr;
    qvtest::DeskBoxes boxes;
    ProgramSettings saved_;
    qvtest::UnforcedDiskWrites unforced_;
};

// The desks of the shared scenarios in process: the editor and the other desk on the race's
// own event, its runners the records of their numbers.
class OneEventTwoDesks : public qvtest::DeskSides {
public:
    explicit OneEventTwoDesks(LocalEventResults& event) : event_(event) {}
    int runner(int n) override { return n; }
    std::string bib(int n) override { return std::to_string(n); }
    EventResults& editorEvent() override { return event_; }
    ResultsEditorProfile editorProfile(bool) override { return {}; }
    EventResults& otherDesk() override { return event_; }
    ResultsStore::ReadStore read(Kind kind, int record, int time) override {
        return event_.storeRead(kind, record, time);
    }

private:
    LocalEventResults& event_;
};

TEST_F(DeskEdits, EveryScenarioOfTwoDesksEndsAsItSays) {
    event = addEvent("5K", 200);
    OneEventTwoDesks desks(*event);
    qvtest::runDeskScenarios(desks, boxes);
}

// Seeded random sequences in F5: chip reads, and the other desk putting places in and taking
// them out, land between the timer's keys and while his boxes are up; he deletes, moves,
// inserts and cancels, and types lines at places. An edit goes where the place still holds what
// the rows showed, else nothing changes. The event ends each step where the model does.
class DeskSequence {
public:
    DeskSequence(LocalEventResults& e, qvtest::DeskBoxes& boxes, unsigned seed) : e_(e), boxes_(boxes), rng_(seed) {}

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
        boxes_.reset();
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
            // The placeholder goes in before the place as the rows showed it, or none does.
            if (asSeen()) {
                ASSERT_TRUE(m_->inPlaceEdit().open) << "no placeholder before a place as seen";
                if (insertion()) return;
            } else {
                EXPECT_FALSE(m_->inPlaceEdit().open) << "a placeholder went in before a place that changed";
            }
        }
        EXPECT_TRUE(boxes_.said(kChanged)) << "nothing said the place had changed (edit " << what << ")";
        ++refused;
    }

    // The open insertion, while the other desk changes the places: Esc takes its placeholder
    // out; Enter fills it with a new runner and a time where it was put in, or, where the other
    // desk moved it, stores nothing and says so. False when Enter was refused.
    bool insertion() {
        const auto placeholder = [this] {
            const std::vector<int> runners = finishOrder(e_);
            return static_cast<int>(std::find(runners.begin(), runners.end(), -1) - runners.begin()) + 1;
        };
        const int put = placeholder();
        EXPECT_LE(put, e_.getN_bibs()) << "no placeholder";
        otherDesk(put);
        const bool moved = placeholder() != put;
        if (pick(0, 1) == 0) {
            m_->command(EditorCommand::EditCancelled);
            return true;
        }
        const int r = nextRunner_++;
        const int t = kHour + pick(0, clock_ + 100);
        char text[40];
        std::snprintf(text, sizeof text, "%d %d:%02d:%02d.%02d", r, t / 360000, t / 6000 % 60, t / 100 % 60, t % 100);
        m_->setInPlaceText(text);
        m_->command(EditorCommand::Return);
        // Stored, the insertion goes on at the next place: Esc ends it.
        m_->command(EditorCommand::EditCancelled);
        if (moved) return false;
        model_.insertPlace(put, r, t, false);
        return true;
    }

    // Ctrl+Z after F2 took the place (another desk's change before it now and then): back
    // between the places the rows showed next to it, else nothing, with a word.
    void undo(const qvtest::PlacesModel::Place& deleted, int place, const Seen& before, const Seen& after) {
        boxes_.reset();
        if (pick(0, 1) == 0) otherDesk();
        const auto neighbour = [](const Seen& s) {
            qvtest::PlacesModel::Place p;
            p.runner = s.first;
            p.time = s.second;
            return p;
        };
        m_->command(EditorCommand::UndoDelete);
        if (model_.putBack(3, deleted, neighbour(before), neighbour(after), place) == qvtest::PlacesModel::Outcome::Moved) {
            EXPECT_TRUE(boxes_.said(kNotPutBack)) << "nothing said the deleted place's neighbours had changed";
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
    qvtest::DeskBoxes& boxes_;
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

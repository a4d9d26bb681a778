// Seeded random sequences of reads and of the timer's edits, through QVServer's results editor
// (keys and lines as the window hands them over, boxes answered either way) and the real
// results store, checked after every step against the reference model of places
// (support/places_model.h). After each sequence the result files hold every read's runner with
// that read's time, and what the editor shows is what reopening the files gives.
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/result_files.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include "support/places_model.h"
#include "support/result_file_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

// A named namespace: the folder's test files are compiled together.
namespace places_sequences {

using qvtest::PlacesModel;
using Outcome = PlacesModel::Outcome;
using ui::BoxAnswer;

constexpr int kHour = 360000;
constexpr int kRunners = 90;
constexpr int kCapacity = 400;
constexpr int kSequences = 2000;
constexpr int kSteps = 40;
constexpr int kLoadSequences = 60;

class PlacesSequences : public qvtest::OpenRaceTest {
protected:
    void SetUp() override {
        OpenRaceTest::SetUp();
        firstRunner_ = db.recordCount();
        db.addRecords(kRunners);
        saved_ = Settings;
        Settings.fractionalTimes = true;
        Settings.autoRefresh = false;
        Settings.instantResults = false;
        Settings.notFoundAdded = false;
        Settings.mergeMode = false;
        Settings.popupForDuplicates = false;
        Settings.warnOnDelete = true;
        Settings.editResultsMode = EDIT_RESULTS_NONE;
        Settings.saveAllResults = false;
        Settings.saveAsciiBibs = false;
        Settings.saveResultsDir.clear();
        Settings.lockKeyboard = false;
        Settings.showNames = false;
        Settings.showSelects = false;
        cellEditorOpen = false;
    }
    void TearDown() override {
        Settings = saved_;
        cellEditorOpen = false;
        OpenRaceTest::TearDown();
    }

    int firstRunner_ = 1;
    ProgramSettings saved_;
};

// The events let go without the save that closing the race makes.
void dropEvents() {
    while (eventList) {
        LocalEventResults* next = eventList->next();
        delete eventList;
        eventList = next;
    }
}

// What a sequence does besides reads and edits.
struct SequenceKind {
    // Each reopening reads the result files a save wrote (F10, the auto save or the close);
    // otherwise the results the read journal keeps when files cannot be written.
    bool files = false;
    // A start event: its 0 is a start at the gun.
    bool start = false;
    // F10 now and then, and the results read back over the live event: F9, the numbers or the
    // times alone, the server's load, and the journal's results over the files at an opening.
    bool loads = false;
};

// One sequence: the store and the editor over it, the model beside them.
class Sequence {
public:
    Sequence(LocalEventResults*& event, unsigned seed, int firstRunner, SequenceKind kind)
        : event_(event),
          random_(seed),
          firstRunner_(firstRunner),
          seed_(seed),
          files_(kind.files),
          start_(kind.start),
          loads_(kind.loads) {
        setType();
        openEditor();
        // The files a load reads are there from the start, empty.
        if (loads_) save();
    }

    // False (after the failure) when the store left the model.
    bool step() {
        ui::HeadlessUi::instance().reset();
        if (loads_ && chance(15)) {
            reload();
            return matches();
        }
        const int kind = pick(0, 99);
        if (kind < 22) chipRead();
        else if (kind < 29) bibLine();
        else if (kind < 36) pushButton();
        else if (kind < 58) typed();
        else if (kind < 64) editInPlace();
        else if (kind < 69) insert();
        else if (kind < 79) remove();
        else if (kind < 85) move();
        else if (kind < 89) sort();
        else if (kind < 97) erase();
        else saveAndReopen();
        return matches();
    }

    // The results after a save and reopening, the reads in them, and the editor's rows across
    // the reopening.
    bool finish() {
        if (!saveAndReopen(true)) return false;
        const std::vector<int> fins =
            files_ ? qvtest::resultFileValues(raceFolder + "5K.FN2", 2) : qvtest::finishOrder(*event_);
        const std::vector<int> tm =
            files_ ? qvtest::resultFileValues(raceFolder + "5K.TM4", 4) : qvtest::times(*event_);
        for (const auto& [runner, time] : reads_) {
            if (touched_.count(runner)) continue;
            bool held = false;
            for (size_t i = 0; i < fins.size() && i < tm.size(); ++i)
                held = held || (fins[i] == runner && tm[i] == time);
            if (!held) {
                ADD_FAILURE() << where() << "the read of " << runner << " at " << time
                              << " is not in the files with its time";
                return false;
            }
        }
        return true;
    }

private:
    void setType() {
        event_->type = start_ ? kEventStart : kEventDefault;
        model_.setStartEvent(start_);
    }

    // F10: the files hold the places as they are.
    void save() {
        note("F10");
        editor_->command(EditorCommand::Save);
        written_ = model_;
    }

    // The results read back over the live event, or F10 before it.
    void reload() {
        const int how = pick(0, 5);
        if (how == 0) return save();
        if (how == 5) return journalOverFiles();
        note(how == 1 ? "F9" : how == 2 ? "reload numbers" : how == 3 ? "reload times" : "load");
        if (how == 4) {
            EXPECT_FALSE(event_->load());
        } else {
            ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
            editor_->command(how == 1   ? EditorCommand::LoadBothF9
                             : how == 2 ? EditorCommand::LoadNumbers
                                        : EditorCommand::LoadTimes);
        }
        if (how == 2) model_.loadRunners(written_.runnerList(), written_);
        else if (how == 3) model_.loadTimes(written_.timeList(), written_);
        else model_ = written_;
        // A read the files do not hold is gone with the reload (the journal's reads stored
        // again after it are another matter); what stays must keep its time.
        for (auto it = reads_.begin(); it != reads_.end();) {
            const int place = model_.placeOf(it->first);
            const auto& p = place > 0 ? model_.places()[static_cast<size_t>(place - 1)] : PlacesModel::Place{};
            it = p.time == it->second ? std::next(it) : reads_.erase(it);
        }
    }

    // The results a save could not write, kept in the read journal, taken back at the next
    // opening over the files it reads first.
    void journalOverFiles() {
        note("journal over the files, reopen");
        const std::string kept = resultsSnapshot();
        editor_->closing();
        editor_.reset();
        dropEvents();
        event_ = new LocalEventResults("5K", kCapacity);
        eventList = event_;
        setType();
        readres(*event_, raceFolder);
        EXPECT_EQ(takeResultsSnapshot(kept), 1);
        openEditor();
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(0, 99) < percent; }

    // A runner: mostly one not placed yet, sometimes one that is.
    int runner() {
        if (chance(15) && model_.finishers() > 0) {
            const auto& places = model_.places();
            const auto& p = places[static_cast<size_t>(pick(0, model_.finishers() - 1))];
            if (p.runner && *p.runner >= firstRunner_) return *p.runner;
        }
        return firstRunner_ + pick(0, kRunners - 1);
    }
    int nextTime() {
        clock_ += pick(20, 400);
        return chance(10) ? clock_ - pick(100, 3000) : clock_;
    }

    void note(const std::string& text) { trail_ += text + "; "; }
    std::string where() const {
        std::ostringstream out;
        out << "seed " << seed_ << " after: " << trail_ << "\nmodel:\n" << model_.describe();
        return out.str();
    }

    // ---- Reads ----

    void chipRead() {
        const int r = runner(), t = nextTime();
        note("chip " + std::to_string(r) + "@" + std::to_string(t));
        const auto stored = event_->storeRead(ResultsStore::ReadKind::Finish, r, t);
        const Outcome expected = model_.chipRead(r, t);
        const auto wanted =
            expected == Outcome::Duplicate ? ResultsStore::ReadStore::Duplicate : ResultsStore::ReadStore::Ok;
        if (stored != wanted) outcomeMismatch_ = "the chip read was stored otherwise";
        const int place = model_.placeOf(r);
        const auto& p = model_.places()[static_cast<size_t>(place - 1)];
        if (p.together) reads_[r] = *p.time;
    }

    void bibLine() {
        int r = runner();
        note("bib line " + std::to_string(r));
        if (event_->storeRead(ResultsStore::ReadKind::RunnerOnly, r, 0) != ResultsStore::ReadStore::Ok)
            outcomeMismatch_ = "the bib line was not stored";
        model_.bibLine(r);
    }

    void pushButton() {
        const int t = nextTime();
        note("push " + std::to_string(t));
        const auto stored = event_->storeRead(ResultsStore::ReadKind::TimeOnly, 0, t);
        const Outcome expected = model_.pushButton(t);
        const auto wanted = expected == Outcome::Unused ? ResultsStore::ReadStore::Unused : ResultsStore::ReadStore::Ok;
        if (stored != wanted) outcomeMismatch_ = "the push-button time was stored otherwise";
    }

    // ---- The editor ----

    void openEditor() {
        editor_ = std::make_unique<ResultsEditorModel>(*event_, 0);
        EXPECT_TRUE(editor_->setup());
        editor_->setVisibleRows(20);
    }

    // A mode (F3, F4, F5) and a row the editor's cursor may stand on in it.
    int setMode() {
        const int mode = pick(0, 2) == 0 ? kEditBibs : pick(0, 1) ? kEditTimes : kEditBoth;
        editor_->command(mode == kEditBibs    ? EditorCommand::ModeBibs
                         : mode == kEditTimes ? EditorCommand::ModeTimes
                                              : EditorCommand::ModeBoth);
        return mode;
    }
    int limit(int mode) const {
        const int f = model_.finishers(), t = model_.times();
        return mode == kEditBibs ? f : mode == kEditTimes ? t : std::min(f, t);
    }
    // The cursor at a row (the end row often); the row the editor took.
    int cursorAt(int mode, bool endRowOften = true) {
        const int last = limit(mode);
        const int row = endRowOften && chance(40) ? last : pick(0, last);
        editor_->scrollTo(row);
        editor_->clampCursor();
        return editor_->cursor();
    }
    static std::string timeText(int t) { return editorTimeText(t, true); }
    int timeAt(int place) const {
        if (place < 1 || place > model_.times()) return -1;
        return *model_.places()[static_cast<size_t>(place - 1)].time;
    }
    // The time of the row above the cursor, the editor's previous time.
    int previousTime(int cursor) const {
        return cursor > 0 && cursor <= model_.times() ? std::max(timeAt(cursor), 0) : 0;
    }
    // A typed time, sometimes below the row above (the box asks); false when the box's Cancel
    // leaves the line unstored.
    bool lowTimeAnswered(int cursor, int t) {
        if (t >= previousTime(cursor)) return true;
        const bool ok = chance(50);
        ui::HeadlessUi::instance().scriptAnswer(ok ? BoxAnswer::Ok : BoxAnswer::Cancel);
        note(ok ? "low time OK" : "low time cancelled");
        return ok;
    }
    bool duplicate(int r, int ownPlace = 0) const {
        const int place = model_.placeOf(r);
        return place > 0 && place != ownPlace;
    }
    void touch(int place) {
        if (place >= 1 && place <= model_.finishers())
            if (const auto& r = model_.places()[static_cast<size_t>(place - 1)].runner) touched_.insert(*r);
    }

    void typed() {
        const int mode = setMode();
        const int c = cursorAt(mode);
        const int r = runner(), t = nextTime();
        if (mode == kEditBibs) {
            note("F3 row " + std::to_string(c) + " types " + std::to_string(r));
            editor_->typeLine(std::to_string(r));
            if (duplicate(r)) return;
            if (c < model_.finishers()) model_.insertRunner(c + 1, r, true);
            else model_.appendRunner(r, true);
        } else if (mode == kEditTimes) {
            note("F4 row " + std::to_string(c) + " types " + timeText(t));
            const bool stored = lowTimeAnswered(c, t);
            editor_->typeLine(timeText(t));
            if (!stored) return;
            if (c < model_.times() && model_.waits(c + 1)) model_.setTime(c + 1, t);
            else if (c < model_.times()) model_.insertTime(c + 1, t);
            else timeOnTheEndRow(t);
        } else {
            note("F5 row " + std::to_string(c) + " types " + std::to_string(r) + " " + timeText(t));
            const bool dup = duplicate(r);
            const bool stored = dup || lowTimeAnswered(c, t);
            editor_->typeLine(std::to_string(r) + " " + timeText(t));
            if (dup || !stored) return;
            model_.insertPlace(c + 1, r, t, true);
        }
    }

    // A time typed on the end row fills the first place that waits for a time among the timed
    // ones, or else goes after the last time.
    void timeOnTheEndRow(int t) {
        const int last = std::min(model_.times(), model_.finishers());
        for (int place = 1; place <= last; ++place)
            if (model_.waits(place)) {
                model_.setTime(place, t);
                return;
            }
        model_.appendTime(t);
    }

    void editInPlace() {
        const int mode = setMode();
        if (limit(mode) == 0) return;
        const int c = pick(0, limit(mode) - 1);
        editor_->scrollTo(c);
        editor_->clampCursor();
        if (editor_->cursor() != c) return;
        editor_->command(EditorCommand::Edit);
        const int r = chance(30) ? (model_.places()[static_cast<size_t>(c)].runner.value_or(runner())) : runner();
        const int t = nextTime();
        if (mode == kEditBibs) {
            note("Ctrl+E F3 row " + std::to_string(c) + " " + std::to_string(r));
            editor_->setInPlaceText(std::to_string(r));
            editor_->command(EditorCommand::Return);
            if (duplicate(r, c + 1)) return;
            if (model_.places()[static_cast<size_t>(c)].runner != r) touch(c + 1);
            model_.setRunner(c + 1, r, true);
        } else if (mode == kEditTimes) {
            note("Ctrl+E F4 row " + std::to_string(c) + " " + timeText(t));
            const bool stored = lowTimeAnswered(c, t);
            editor_->setInPlaceText(timeText(t));
            editor_->command(EditorCommand::Return);
            if (!stored) return;
            touch(c + 1);
            model_.setTime(c + 1, t);
        } else {
            note("Ctrl+E F5 row " + std::to_string(c) + " " + std::to_string(r) + " " + timeText(t));
            const bool dup = duplicate(r, c + 1);
            const bool stored = dup || lowTimeAnswered(c, t);
            editor_->setInPlaceText(std::to_string(r) + " " + timeText(t));
            editor_->command(EditorCommand::Return);
            if (dup || !stored) return;
            touch(c + 1);
            model_.setPlace(c + 1, r, t, true);
        }
    }

    // Ctrl+Enter, a line typed into the placeholder row, then Esc.
    void insert() {
        const int mode = chance(50) ? kEditBibs : kEditBoth;
        editor_->command(mode == kEditBibs ? EditorCommand::ModeBibs : EditorCommand::ModeBoth);
        const int c = cursorAt(mode, false);
        const int r = runner(), t = nextTime();
        editor_->command(EditorCommand::Insert);
        if (mode == kEditBibs) {
            note("Ctrl+Enter F3 row " + std::to_string(c) + " " + std::to_string(r));
            editor_->setInPlaceText(std::to_string(r));
            editor_->command(EditorCommand::Return);
            editor_->command(EditorCommand::EditCancelled);
            if (duplicate(r)) return;
            model_.insertRunner(c + 1, r, true);
        } else {
            note("Ctrl+Enter F5 row " + std::to_string(c) + " " + std::to_string(r) + " " + timeText(t));
            const bool dup = duplicate(r);
            const bool stored = dup || lowTimeAnswered(c, t);
            editor_->setInPlaceText(std::to_string(r) + " " + timeText(t));
            editor_->command(EditorCommand::Return);
            editor_->command(EditorCommand::EditCancelled);
            if (dup || !stored) return;
            model_.insertPlace(c + 1, r, t, true);
        }
    }

    // F2 (the box answered either way), and now and then Ctrl+Z right after it.
    void remove() {
        const int mode = setMode();
        const int c = cursorAt(mode, false);
        const int place = c + 1;
        const bool yes = chance(85);
        ui::HeadlessUi::instance().scriptAnswer(yes ? BoxAnswer::Yes : BoxAnswer::No);
        note(std::string(mode == kEditBibs    ? "F3"
                         : mode == kEditTimes ? "F4"
                                              : "F5") +
             " F2 place " + std::to_string(place) + (yes ? "" : " (No)"));
        editor_->command(EditorCommand::Delete);
        if (!yes) return;
        const int f = model_.finishers(), t = model_.times();
        struct Deleted {
            bool whole = false;
            std::optional<int> runner, time;
            PlacesModel::Place place;
        } d;
        if (place <= static_cast<int>(model_.places().size()))
            d.place = model_.places()[static_cast<size_t>(place - 1)];
        bool done = false;
        if (mode == kEditBoth || (mode == kEditBibs && place <= f && model_.waits(place) && place <= t)) {
            if (place > std::max(f, t)) return;
            d.whole = true;
            if (place <= f) d.runner = d.place.runner;
            if (place <= t) d.time = d.place.time;
            touch(place);
            model_.deletePlace(place);
            done = true;
        } else if (mode == kEditBibs && place <= f) {
            d.runner = d.place.runner;
            touch(place);
            done = model_.deleteRunner(place) != Outcome::Refused;
        } else if (mode == kEditTimes && place <= t) {
            d.time = d.place.time;
            touch(place);
            done = model_.deleteTime(place) != Outcome::Refused;
        }
        if (!done || !chance(30)) return;
        note("Ctrl+Z");
        editor_->command(EditorCommand::UndoDelete);
        if (d.whole && d.runner) {
            model_.insertPlace(std::min(place, model_.finishers() + 1), *d.runner, d.time.value_or(0), d.place.together,
                               d.place.bibLine, d.place.timeOwed, d.place.zeroWaits);
        } else if (d.whole || !d.runner) {
            if (place > model_.times()) model_.appendTime(*d.time);
            else model_.insertTime(place, *d.time);
        } else {
            if (place > model_.finishers()) model_.appendRunner(*d.runner);
            else model_.insertRunner(place, *d.runner);
        }
    }

    // Alt+Down or Alt+Up.
    void move() {
        const int mode = setMode();
        const int c = cursorAt(mode, false);
        const bool down = chance(50);
        note(std::string(down ? "Alt+Down" : "Alt+Up") + " row " + std::to_string(c) + " mode " + std::to_string(mode));
        editor_->command(down ? EditorCommand::MoveDown : EditorCommand::MoveUp);
        const int f = model_.finishers(), t = model_.times();
        int halves = 0, a = c, b = c + 1;
        if (down) {
            a = c + 1, b = c + 2;
            if (editsBibs(mode) && (f <= 0 || c + 1 >= f)) return;
            if (editsTimes(mode) && (t <= 0 || c + 1 >= t)) return;
            halves = (editsBibs(mode) ? 1 : 0) | (editsTimes(mode) ? 2 : 0);
        } else {
            if (c == 0 || c >= f) return;
            halves = (editsBibs(mode) ? 1 : 0) | (editsTimes(mode) && t > c ? 2 : 0);
        }
        if (halves == 0) return;
        touch(a);
        touch(b);
        model_.swapPlaces(a, b, halves);
    }

    // Alt+T; no place that waits for a time comes before a timed one.
    void sort() {
        note("Alt+T");
        editor_->command(EditorCommand::SortByTime);
        if (!model_.sortByTime()) return;
        bool waitingSeen = false;
        for (int p = 1; p <= event_->getN_bibs(); ++p) {
            if (model_.waits(p)) waitingSeen = true;
            else if (waitingSeen) outcomeMismatch_ = "a place that waits for a time sorted before a timed one";
        }
    }

    // Alt+F2, answered either way.
    void erase() {
        const int mode = setMode();
        const int c = cursorAt(mode, false);
        const bool yes = chance(70);
        ui::HeadlessUi::instance().scriptAnswer(yes ? BoxAnswer::Yes : BoxAnswer::No);
        note("Alt+F2 row " + std::to_string(c) + " mode " + std::to_string(mode) + (yes ? "" : " (No)"));
        editor_->command(EditorCommand::EraseFromCursor);
        if (!yes) return;
        if (mode != kEditBoth && model_.togetherFrom(c + 1) > 0) return;
        for (int p = c + 1; p <= model_.finishers(); ++p) touch(p);
        if (editsBibs(mode) && c < model_.finishers()) model_.cutRunners(c);
        if (editsTimes(mode) && c < model_.times()) model_.cutTimes(c);
    }

    // The editor's rows as it shows them: bib and time of each place.
    std::vector<std::string> shown() {
        const int n = static_cast<int>(model_.places().size()) + 1;
        std::vector<std::string> out;
        for (const EditorRow& row : editor_->rows(0, n, 200)) out.push_back(row.bibText + "|" + row.timeText);
        return out;
    }

    // F10, the auto save or the race's close, then the program again: the event read from its
    // files, the editor open on it. Or the results kept in the read journal taken back.
    bool saveAndReopen(bool compareRows = false) {
        const int how = files_ ? pick(0, 2) : 3;
        compareRows = compareRows || how != 3;
        const std::vector<std::string> before = compareRows ? shown() : std::vector<std::string>();
        note(how == 0   ? "F10, reopen"
             : how == 1 ? "auto save, reopen"
             : how == 2 ? "close, reopen"
                        : "journal, reopen");
        if (how == 0) editor_->command(EditorCommand::Save);
        editor_->closing();
        editor_.reset();
        if (how == 1) {
            EXPECT_TRUE(saveAllResults(eventList));
        } else if (how == 2) {
            EXPECT_TRUE(saveRaceResults());
        }
        const std::string kept = how == 3 ? resultsSnapshot() : std::string();
        dropEvents();
        event_ = new LocalEventResults("5K", kCapacity);
        eventList = event_;
        setType();
        if (how == 3) EXPECT_EQ(takeResultsSnapshot(kept), 1);
        else readres(*event_, raceFolder);
        if (how != 3) written_ = model_;
        if (!matches()) return false;
        openEditor();
        if (compareRows && shown() != before) {
            ADD_FAILURE() << where() << "the editor showed otherwise than the files reopened";
            return false;
        }
        return true;
    }

    bool matches() {
        auto fail = [&](const std::string& what) {
            ADD_FAILURE() << where() << what;
            return false;
        };
        if (!outcomeMismatch_.empty()) return fail(outcomeMismatch_);
        // The event's own arrays, read as its store keeps them.
        auto lock = event_->hold();
        const PlaceList& held = event_->placeList();
        held.check();  // the whole list keeps its rules (it aborts with the first fault)
        const std::vector<int>& f = held.finishOrder();
        const std::vector<int>& t = held.times();
        const std::vector<unsigned char> flags = held.marksOf(held.capacity());
        const std::vector<int> fins(f.begin() + 1, f.begin() + 1 + f[0]), tm(t.begin() + 1, t.begin() + 1 + t[0]);
        if (fins != model_.runnerList()) return fail("the finish order differs: " + list(fins));
        if (tm != model_.timeList()) return fail("the times differ: " + list(tm));
        const auto& places = model_.places();
        for (size_t i = 1; i <= flags.size(); ++i) {
            const bool in = i <= places.size();
            const auto& p = in ? places[i - 1] : PlacesModel::Place{};
            const unsigned want = (p.together ? kPlaceTogether : 0) | (p.bibLine ? kPlaceBibLine : 0) |
                                  (p.timeOwed ? kPlaceTimeOwed : 0) | (p.zeroWaits ? kPlaceTimeWaits : 0);
            if (flags[i - 1] != want)
                return fail("place " + std::to_string(i) + " has flags " + std::to_string(flags[i - 1]));
        }
        return true;
    }
    static std::string list(const std::vector<int>& v) {
        std::string out;
        for (int x : v) out += std::to_string(x) + " ";
        return out;
    }

    LocalEventResults*& event_;
    std::mt19937 random_;
    int firstRunner_;
    unsigned seed_;
    bool files_;
    bool start_;
    bool loads_;
    PlacesModel model_;
    PlacesModel written_;  // what the result files hold
    std::unique_ptr<ResultsEditorModel> editor_;
    int clock_ = kHour;
    std::string trail_;
    std::string outcomeMismatch_;
    std::map<int, int> reads_;  // runner -> the time his read left at his place
    std::set<int> touched_;     // runners whose place the timer edited
};

// Runs the sequences from seed 1 (QV_PLACES_SEED=n runs the one sequence a failure named).
void runSequences(int firstRunner, unsigned sequences, int steps, SequenceKind (*kindOf)(unsigned seed)) {
    const char* only = std::getenv("QV_PLACES_SEED");
    const unsigned first = only ? static_cast<unsigned>(std::atoi(only)) : 1;
    for (unsigned seed = first; seed <= (only ? first : sequences); ++seed) {
        dropEvents();
        // Each sequence is a race of its own: no result files of the one before.
        for (const char* extension : {"FN2", "TM4", "PLC"}) std::filesystem::remove(raceFolder + "5K." + extension);
        LocalEventResults* event = new LocalEventResults("5K", kCapacity);
        eventList = event;
        Sequence sequence(event, seed, firstRunner, kindOf(seed));
        bool ok = true;
        for (int i = 0; i < steps && ok; ++i) ok = sequence.step();
        if (ok) ok = sequence.finish();
        if (!ok) break;
    }
}

TEST_F(PlacesSequences, EveryReadKeepsItsRunnerWithItsTimeThroughEditsSavesAndReopening) {
    runSequences(firstRunner_, kSequences, kSteps, [](unsigned seed) {
        SequenceKind kind;
        // Every 40th sequence saves to the result files: a save forces them to the disk.
        kind.files = seed % 40 == 0;
        // Every 8th is a start event.
        kind.start = seed % 8 == 3;
        return kind;
    });
}

// The results read back over a live event (F9, the numbers or the times alone, the server's
// load, the journal's results over the files at an opening) hold exactly what the files (and
// the .PLC beside them) hold, whatever the places held before: no runner of the files is lost.
TEST_F(PlacesSequences, ALoadHoldsWhatTheFilesHoldOverWhateverTheEventHeld) {
    runSequences(firstRunner_, kLoadSequences, kSteps, [](unsigned seed) {
        SequenceKind kind;
        kind.files = true;
        kind.loads = true;
        kind.start = seed % 6 == 5;
        return kind;
    });
}

}  // namespace places_sequences

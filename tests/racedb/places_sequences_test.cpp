// Seeded random sequences of reads and of the timer's edits, through QVServer's results editor
// (keys and lines as the window hands them over, boxes answered either way) and the real
// results store, checked after every step against the reference model of places
// (support/places_model.h). After each sequence the result files hold every read's runner with
// that read's time, and what the editor shows is what reopening the files gives.
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/time_text.h"
#include "core/ui_host.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include "support/places_model.h"
#include "support/result_file_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
using Block = PlacesModel::Block;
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
        // The alignment's select times match exactly or not at all.
        Settings.maxSelectDifference = 0;
        cellEditorOpen = false;
        // No read journal: a reload knows no read since the files were written and reads each
        // list from its file (the journal's reloads: timing/journal_sequences_test.cpp).
        readJournal().end(false);
    }
    void TearDown() override {
        Settings = saved_;
        cellEditorOpen = false;
        OpenRaceTest::TearDown();
    }

    int firstRunner_ = 1;
    ProgramSettings saved_;
    qvtest::UnforcedDiskWrites unforced_;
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

// How often the sequences reached what they are there to check.
struct Reached {
    int refused = 0;        // a block command or Alt+Up/Down refused
    int changedSince = 0;   // refused: a place named changed since it was painted
    int wholeInF5 = 0;      // @MOVE, @DEL, Alt+Up/Down in F5 over a place from one read
    int repairs = 0;        // alignment repairs made
    int repairsTold = 0;    // alignment repairs not made, and told
    int putBack = 0;        // Ctrl+Z put a deleted place back after a read landed
    int putBackRefused = 0; // Ctrl+Z put nothing back: its neighbours went, or a together place followed
    int loadsRefused = 0;   // a one-list load refused: a place the files hold together would part
};
Reached reached;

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
        if (chance(14)) {
            blockCommand();
            return matches();
        }
        if (chance(4)) {
            align();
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
        // A one-list load that would part a place the files hold together (a place deleted,
        // a list moved since) is refused and changes nothing: the model stays as it is.
        if (ui::HeadlessUi::instance().paneText(ui::StatusPane::Status).starts_with("Did not reload")) {
            note("refused");
            ++reached.loadsRefused;
            return;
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
        EditorCallbacks callbacks;
        callbacks.align = [this](const AlignQuestion& q) { return answerAlignment(q); };
        editor_ = std::make_unique<ResultsEditorModel>(*event_, 0, std::move(callbacks));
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

    // F2 (the box answered either way), and now and then Ctrl+Z after it, a read landing
    // between them now and then: it goes back between the places it stood between.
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
        const auto placeAt = [&](int p) {
            const auto& all = model_.places();
            return p >= 1 && p <= static_cast<int>(all.size()) ? all[static_cast<size_t>(p - 1)] : PlacesModel::Place{};
        };
        d.place = placeAt(place);
        const PlacesModel::Place before = placeAt(place - 1), after = placeAt(place + 1);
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
        const bool read = chance(40);
        if (read) chipRead();
        note("Ctrl+Z");
        editor_->command(EditorCommand::UndoDelete);
        PlacesModel::Place deleted = d.place;
        deleted.runner = d.runner;
        deleted.time = d.time;
        const int halves = d.whole && d.runner ? 3 : d.runner ? 1 : 2;
        const Outcome back = model_.putBack(halves, deleted, before, after, place);
        if (back == Outcome::Moved || back == Outcome::Refused) ++reached.putBackRefused;
        else if (read) ++reached.putBack;
    }

    // Alt+Down or Alt+Up, now and then over rows painted before a read landed. Down exchanges
    // the places of the next two rows, Up those of the row above and this one, in the lists of
    // the mode: in F5 whole places (and where the times end, the runners alone unless a place
    // whose runner and time came from one read would move), elsewhere refused where such a
    // place's half would move.
    void move() {
        const int mode = setMode();
        const int c = cursorAt(mode, false);
        const bool down = chance(50);
        const int a = down ? c + 1 : c, b = a + 1;
        // On the end row the cursor follows the reads that land: none lands there.
        const Painted painted = editor_->followsEnd() ? Painted{{}, &model_} : paintThenRead({a, b});
        note(std::string(down ? "Alt+Down" : "Alt+Up") + " row " + std::to_string(c) + " mode " + std::to_string(mode));
        editor_->command(down ? EditorCommand::MoveDown : EditorCommand::MoveUp);
        if (const int changed = painted.changed()) {
            ++reached.changedSince;
            expectBox("Place " + std::to_string(changed) + " has changed since it was shown");
            return;
        }
        const bool wholeF5 = mode == kEditBoth && b <= model_.finishers() && model_.togetherFrom(a) > 0 &&
                             model_.togetherFrom(a) <= b;
        touch(a);
        touch(b);
        bool follows = false;
        const Outcome outcome =
            model_.block(down ? Block::ExchangeDown : Block::ExchangeUp, listsOf(mode), c, 0, 0, 0, &follows);
        reached.wholeInF5 += wholeF5;
        expectRefusalSaid(outcome);
        // The cursor goes with the row, and stays where Alt+Down exchanged the runners alone.
        const int row = std::clamp(outcome == Outcome::Done && follows ? c + (down ? 1 : -1) : c, 0, limit(mode));
        if (editor_->cursor() != row)
            outcomeMismatch_ = "the cursor is on row " + std::to_string(editor_->cursor()) + ", not " + std::to_string(row);
    }

    static int listsOf(int mode) { return (editsBibs(mode) ? 1 : 0) | (editsTimes(mode) ? 2 : 0); }

    // ---- Block commands ----

    // The places named, as painted before the timer's keys: the reads that landed after it
    // may have changed them.
    struct Painted {
        std::vector<std::pair<int, PlacesModel::Place>> places;  // a place painted and what it held
        const PlacesModel* model = nullptr;
        // The first place painted that holds another runner or time now, 0 when none.
        int changed() const {
            for (const auto& [place, was] : places) {
                const auto& all = model->places();
                const PlacesModel::Place now = place <= static_cast<int>(all.size()) ? all[static_cast<size_t>(place - 1)]
                                                                                     : PlacesModel::Place{};
                if (now.runner != was.runner || now.time.value_or(0) != was.time.value_or(0)) return place;
            }
            return 0;
        }
    };
    // Now and then the rows are painted and then a read lands, before the keys.
    Painted paintThenRead(const std::vector<int>& named) {
        Painted painted;
        painted.model = &model_;
        if (!chance(40)) return painted;
        editor_->rows(editor_->top(), editor_->visibleRows(), 200);
        for (int place : named) {
            if (place < editor_->top() + 1 || place > editor_->top() + editor_->visibleRows()) continue;
            const auto& all = model_.places();
            painted.places.emplace_back(place, place <= static_cast<int>(all.size()) ? all[static_cast<size_t>(place - 1)]
                                                                                     : PlacesModel::Place{});
        }
        note("painted");
        if (chance(70)) chipRead();
        else pushButton();
        return painted;
    }

    void expectBox(const std::string& text) {
        const auto& boxes = ui::HeadlessUi::instance().boxes();
        const bool said = std::any_of(boxes.begin(), boxes.end(), [&](const auto& b) { return b.text.find(text) != std::string::npos; });
        if (!said) outcomeMismatch_ = "no box said \"" + text + "\"";
    }
    // A refusal names the place; a change made says nothing.
    void expectRefusalSaid(Outcome outcome) {
        if (outcome == Outcome::Refused) {
            ++reached.refused;
            expectBox("Place " + std::to_string(model_.refusedAt()) + " ");
            expectBox("holds its runner with the time of his own read");
        } else if (!ui::HeadlessUi::instance().boxes().empty()) {
            outcomeMismatch_ = "a box after a change that was made: " + ui::HeadlessUi::instance().boxes().front().text;
        }
    }

    // A block command typed in a mode, its places mostly within the lists: what it does by the
    // commands' words, refused only where it would part a place whose runner and time came
    // from one read (never in F5 for @MOVE and @DEL), with the place named.
    void blockCommand() {
        const int mode = setMode();
        const int n = std::max(model_.finishers(), model_.times());
        auto place = [&] { return chance(8) ? pick(-1, n + 2) : pick(1, std::max(n, 1)); };
        const int what = pick(0, 6);
        const int x = place();
        int a = 0, b = 0;
        std::string line;
        switch (what) {
        case 0:
        case 1:
            a = place();
            line = std::string(what == 0 ? "@REV " : "@SWAP ") + std::to_string(x) + " " + std::to_string(a);
            break;
        case 2:
            a = chance(10) ? x - 1 : x + pick(0, 3);
            b = chance(50) ? pick(1, std::max(x - 1, 1)) : a + pick(1, 4);
            line = "@MOVE " + std::to_string(x) + " " + std::to_string(a) + " " + std::to_string(b);
            break;
        case 3:
            a = chance(40) ? 0 : x + pick(-1, 3);
            line = "@DEL " + std::to_string(x) + (a != 0 || chance(50) ? " " + std::to_string(a) : "");
            break;
        default:
            a = chance(30) ? 0 : place();
            b = chance(30) ? 0 : place();
            line = std::string(what == 4 ? "@ADD " : what == 5 ? "@SUB " : "@TIME ") +
                   (what == 6 ? "1:" + std::to_string(pick(10, 59)) + ":00" : std::to_string(pick(1, 9))) + " " +
                   std::to_string(a) + " " + std::to_string(b);
        }
        const BlockLine asked = blockLineOf(splitEditorLine(line), mode);
        const Painted painted = paintThenRead(blockNamedPlaces(asked.change));
        note(std::string(mode == kEditBibs ? "F3 " : mode == kEditTimes ? "F4 " : "F5 ") + line);
        editor_->typeLine(line);
        if (asked.outcome == BlockOutcome::BadMoveSyntax) {
            expectBox("Proper syntax:");
            return;
        }
        if (const int changed = painted.changed()) {
            ++reached.changedSince;
            expectBox("Place " + std::to_string(changed) + " has changed since it was shown");
            if (editor_->commandLineText() != line) outcomeMismatch_ = "the refused line was not kept";
            editor_->setCommandLineText("");
            return;
        }
        // The runners of the places from the first it may change on.
        const std::vector<int> named = blockNamedPlaces(asked.change);
        const int first = named.empty() ? 1 : *std::min_element(named.begin(), named.end());
        for (int p = first; p <= static_cast<int>(model_.places().size()); ++p) touch(p);
        const ResultsStore::BlockChange& c = asked.change;
        const int last = std::max({c.x, c.a, c.b});
        reached.wholeInF5 += mode == kEditBoth && (what == 2 || what == 3) && model_.togetherFrom(first) > 0 &&
                             model_.togetherFrom(first) <= last && last <= model_.finishers();
        static constexpr Block kinds[] = {Block::Reverse, Block::Swap, Block::Move, Block::Delete,
                                          Block::AddTimes, Block::AddTimes, Block::SetTimes};
        expectRefusalSaid(model_.block(kinds[what], listsOf(mode), c.x, c.a, c.b, c.time));
    }

    // ---- Automatic alignment ----

    // Alt+A against a select event of the event's runners whose times, from a place on, are
    // those of the places one or two before or after (times missing or extra there). Each
    // question is answered at random, now and then after a read landed while it was up; each
    // repair answered is made as asked, or told and the alignment ends there.
    void align() {
        // Often a bib line and a push button have given the last places their halves.
        if (chance(50))
            for (int i = pick(2, 5); i > 0; --i) {
                bibLine();
                pushButton();
            }
        const int f = model_.finishers();
        if (f < 2) return;
        auto select = std::make_unique<LocalEventResults>("SEL", kCapacity);
        select->select = 1;
        // Often the times go wrong only after the last place from one read.
        int lastTogether = 0;
        for (int p = 1; p <= f; ++p)
            if (model_.places()[static_cast<size_t>(p - 1)].together) lastTogether = p;
        const int from = chance(50) && lastTogether + 2 < f ? pick(lastTogether + 2, f) : pick(1, f);
        const int shift = pick(-2, 2);
        for (int p = 1; p <= f; ++p) {
            const auto& runner = model_.places()[static_cast<size_t>(p - 1)].runner;
            const int q = p >= from ? p + shift : p;
            if (!runner || *runner < firstRunner_ || q < 1 || timeAt(q) <= 0) continue;
            select->setFin(*runner);
            select->setTime(timeAt(q));
        }
        event_->setNext(select.get());
        note("Alt+A, select times shifted " + std::to_string(shift) + " from place " + std::to_string(from));
        stopped_ = false;
        editor_->command(EditorCommand::AutoAlign);
        repairAnswered();
        event_->setNext(nullptr);
        const auto& boxes = ui::HeadlessUi::instance().boxes();
        auto said = [&](const char* text) {
            return std::any_of(boxes.begin(), boxes.end(), [&](const auto& b) { return b.text.find(text) != std::string::npos; });
        };
        if (stopped_ && (!said("Automatic alignment stopped") || said("Done with automatic alignment")))
            outcomeMismatch_ = "a repair not made was not told, or the alignment went on to its end";
        if (!stopped_ && said("Automatic alignment stopped")) outcomeMismatch_ = "a repair made was told as not made";
    }

    // The question's answer; the repair answered before it is made now.
    int answerAlignment(const AlignQuestion& q) {
        repairAnswered();
        if (!matches()) outcomeMismatch_ = "the alignment's repair was made otherwise";
        using Kind = AlignQuestion::Kind;
        const auto [insert, skip] = alignQuestionButtons(q);
        std::vector<int> answers{kAlignOk, kAlignCancel};
        if (insert) answers.push_back(kAlignInsert);
        if (skip) answers.push_back(kAlignSkip);
        const int answer = answers[static_cast<size_t>(pick(0, static_cast<int>(answers.size()) - 1))];
        note("question " + std::to_string(static_cast<int>(q.kind)) + " at " + std::to_string(q.rangeFirst) + ".." +
             std::to_string(q.rangeLast) + " answered " + std::to_string(answer));
        const bool repairs =
            (q.kind == Kind::InsertTimes && answer != kAlignCancel) ||
            (q.kind == Kind::ExtraTimes && (answer == kAlignOk || answer == kAlignInsert));
        if (repairs) {
            Pending pending{q, answer, {}};
            pending.painted.model = &model_;
            std::vector<int> named{q.rangeFirst};
            if (q.kind == Kind::ExtraTimes && answer == kAlignOk) named.push_back(q.rangeLast);
            for (int place : named) {
                const auto& all = model_.places();
                pending.painted.places.emplace_back(
                    place, place <= static_cast<int>(all.size()) ? all[static_cast<size_t>(place - 1)] : PlacesModel::Place{});
            }
            pending_ = pending;
        }
        // A read lands while the question is up.
        if (chance(25)) {
            note("read under the question");
            if (chance(70)) chipRead();
            else pushButton();
        }
        return answer;
    }

    // The repair answered last, as the model makes it: unless a place it names changed since
    // the question showed it, or it would part a place whose runner and time came from one read.
    void repairAnswered() {
        if (!pending_) return;
        const Pending p = *pending_;
        pending_.reset();
        if (p.painted.changed()) {
            ++reached.repairsTold;
            stopped_ = true;
            return;
        }
        const AlignQuestion& q = p.question;
        const Outcome outcome = q.kind == AlignQuestion::Kind::InsertTimes
                                    ? model_.block(Block::InsertTimes, 0, q.rangeFirst, 0, q.gap, q.time)
                                : p.answer == kAlignOk ? model_.block(Block::Delete, 2, q.rangeFirst, q.rangeLast, 0, 0)
                                                       : model_.block(Block::InsertRunners, 0, q.rangeFirst, 0, q.gap, 0);
        if (outcome == Outcome::Refused) stopped_ = true;
        ++(outcome == Outcome::Refused ? reached.repairsTold : reached.repairs);
    }

    struct Pending {
        AlignQuestion question;
        int answer = 0;
        Painted painted;
    };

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
    std::optional<Pending> pending_;  // the alignment's repair answered last
    bool stopped_ = false;            // a repair answered was not made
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
    reached = {};
    runSequences(firstRunner_, kSequences, kSteps, [](unsigned seed) {
        SequenceKind kind;
        // Every 40th sequence saves to the result files.
        kind.files = seed % 40 == 0;
        // Every 8th is a start event.
        kind.start = seed % 8 == 3;
        return kind;
    });
    // Block commands, Alt+Up and Alt+Down and the alignment's repairs met places whose runner
    // and time came from one read, and rows painted before a read landed.
    if (!std::getenv("QV_PLACES_SEED")) {
        EXPECT_GT(reached.refused, 200);
        EXPECT_GT(reached.changedSince, 50);
        EXPECT_GT(reached.wholeInF5, 100);
        EXPECT_GT(reached.repairs, 50);
        EXPECT_GT(reached.repairsTold, 20);
        EXPECT_GT(reached.putBack, 20);
        EXPECT_GT(reached.putBackRefused, 5);
    }
    std::printf("refused %d, changed since painted %d, whole in F5 %d, repairs %d made, %d told, put back %d after a "
                "read, %d not\n",
                reached.refused, reached.changedSince, reached.wholeInF5, reached.repairs, reached.repairsTold,
                reached.putBack, reached.putBackRefused);
}

// The results read back over a live event (F9, the numbers or the times alone, the server's
// load, the journal's results over the files at an opening) hold exactly what the files (and
// the .PLC beside them) hold, whatever the places held before: no runner of the files is lost.
// A load of one list that would part a place the files hold together is refused and changes
// nothing.
TEST_F(PlacesSequences, ALoadHoldsWhatTheFilesHoldOverWhateverTheEventHeld) {
    reached = {};
    runSequences(firstRunner_, kLoadSequences, kSteps, [](unsigned seed) {
        SequenceKind kind;
        kind.files = true;
        kind.loads = true;
        kind.start = seed % 6 == 5;
        return kind;
    });
    // Loads of one list met places of the files that a change since had moved or taken out.
    if (!std::getenv("QV_PLACES_SEED")) EXPECT_GT(reached.loadsRefused, 5);
    std::printf("one-list loads refused %d\n", reached.loadsRefused);
}

}  // namespace places_sequences

// Lines typed in the results editor while reads arrive: seeded random sequences of bibs and
// times typed on the end row, at places and in cells, in each mode, with the editor's boxes
// answered either way, while chip reads and push-button times land on the server between the
// workstation's requests and while a box is up. A workstation's editor runs against the real
// server in this process (reads land through a relay, before the request they precede), and
// QVServer's own editor against its event (reads land between keys and while a box is up).
// After each sequence the event equals the places model (support/places_model.h), every chip
// finisher has his own read's time, and a line typed on the end row left the editor on the end
// row.

#include "client/core/client_backends.h"
#include "client/core/tcp_client.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "server/race_server.h"
#include "support/scripted_server_helpers.h"
#include "support/places_model.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "timing/device_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace typed_entries {

using namespace std::chrono_literals;
using Model = qvtest::PlacesModel;

// The bib key's length: the first search field's.
int bibKeyLength() {
    int field = 0, length = 0;
    return recordStore().firstSearchField(field, length) == RecordStatus::Ok ? length : 0;
}

// The message boxes of the editor: each lets reads land while it is up, then answers.
class BoxesWhileReadsArrive : public ui::UiHost {
public:
    std::function<ui::BoxAnswer(ui::BoxKind kind, const std::string& text)> onBox;
    std::vector<std::string> texts;

    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override {
        texts.push_back(text);
        (void)caption;
        return onBox ? onBox(kind, text) : ui::BoxAnswer::Ok;
    }
    std::optional<std::string> inputLine(const std::string& t, const std::string& p, const std::string& i,
                                         int n) override {
        return ui::HeadlessUi::instance().inputLine(t, p, i, n);
    }
    void setPaneText(ui::StatusPane pane, const std::string& text) override {
        ui::HeadlessUi::instance().setPaneText(pane, text);
    }
    void openWaitDialog(const std::string& title) override { ui::HeadlessUi::instance().openWaitDialog(title); }
    void setWaitLine(int line, const std::string& text) override { ui::HeadlessUi::instance().setWaitLine(line, text); }
    void closeWaitDialog() override { ui::HeadlessUi::instance().closeWaitDialog(); }
    void showNotice(const std::string& caption, const std::string& text) override {
        ui::HeadlessUi::instance().showNotice(caption, text);
    }
    void ask(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) override {
        ui::HeadlessUi::instance().ask(question, std::move(slot));
    }
};

// QVServer's own event, which tells when a line typed in its editor reaches it.
class WatchedEvent : public LocalEventResults {
public:
    WatchedEvent(const std::string& name, int capacity) : LocalEventResults(name, capacity) {}
    std::function<void()> beforeEntry;
    EntryStored storeEntry(const EditorEntry& entry) override {
        if (beforeEntry) beforeEntry();
        return LocalEventResults::storeEntry(entry);
    }
};

constexpr int kRunners = 400;
constexpr int kFirstBib = 1000;
constexpr int kHour = 360000;

// The race of the session fixture with kRunners more runners, open, its 5K event emptied for each
// sequence, and the editor's boxes answered by the sequence.
class TypedEntries : public ::testing::Test {
public:
    void SetUp() override {
        saved_ = Settings;
        Settings.autoRefresh = false;
        Settings.notFoundAdded = false;
        Settings.popupForDuplicates = true;
        Settings.lockKeyboard = false;
        Settings.instantResults = false;
        Settings.mergeMode = false;
        Settings.showNames = false;
        Settings.showSelects = false;
        Settings.editResultsMode = EDIT_RESULTS_NONE;
        ASSERT_TRUE(race.open());
        first = race.recordCount();
        std::vector<std::string> images;
        for (int i = 0; i < kRunners; ++i)
            images.push_back(qvtest::sessionRecord(std::to_string(kFirstBib + i), "RUNNER " + std::to_string(i)));
        ASSERT_TRUE(race.appendRecords(images));
        server = dynamic_cast<LocalEventResults*>(localRaceEvents().byName("5K"));
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(server->AllocateNewMemorySize(kRunners * 4), kResultsOk);
        ui::installUiHost(&boxes);
    }
    void TearDown() override {
        if (served) {
            removeClientEvents();
            link.reset();
            relay.reset();
            stopRaceServer();
            stopDeviceRows();
        }
        ui::installUiHost(&ui::HeadlessUi::instance());
        Settings = saved_;
    }

    // The real server in this process, and a workstation whose events are those of its link
    // through `relay`: `remote` is the 5K as the workstation edits it.
    void serveThroughRelay() {
        ASSERT_TRUE(openRegKey());
        ASSERT_TRUE(writeRegByte("Accept plain-text clients", 1));
        ASSERT_TRUE(closeRegKey());
        const int port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        served = true;
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
        relay = std::make_unique<qvtest::Relay>(port);
        link = qvtest::plainLogOn(relay->port());
        ASSERT_TRUE(link->loggedOn());
        installClientEvents(*link);
        remote = raceEvents().byName("5K");
        ASSERT_NE(remote, nullptr);
    }

    int record(int runner) const { return first + runner; }
    std::string bib(int runner) const { return std::to_string(kFirstBib + runner); }

    qvtest::SessionRace race;
    int first = 0;
    int unknownBibs = 0;  // bibs typed that the database does not know
    bool served = false;
    LocalEventResults* server = nullptr;
    std::unique_ptr<qvtest::Relay> relay;
    std::unique_ptr<TCPClient> link;
    EventResults* remote = nullptr;
    BoxesWhileReadsArrive boxes;
    ProgramSettings saved_;
};

// One seeded sequence: the timer's keys on one side, the server's reads on the other.
class TypingRun {
public:
    // `betweenKeys`: reads land before each key too (QVServer stores its reads between keys).
    TypingRun(TypedEntries& f, LocalEventResults& server, EventResults& edited, ResultsEditorProfile profile,
              unsigned seed, bool betweenKeys)
        : f_(f), server_(server), edited_(edited), profile_(profile), rng_(seed), betweenKeys_(betweenKeys) {}

    // Reads land on the server now, the same in the model: chip reads of runners who have
    // none, of runners typed who wait for a time, and push-button times.
    void landReads() {
        std::lock_guard lock(mutex_);
        const int n = pick(0, 9) < 6 ? 0 : pick(1, 3);
        for (int i = 0; i < n; ++i) {
            clock_ += pick(20, 300);
            const int kind = pick(0, 9);
            if (kind < 7 && nextChip_ < kRunners / 2) {
                const int r = f_.record(nextChip_++);
                chipTimes_[r] = clock_;
                ASSERT_EQ(server_.storeRead(ResultsStore::ReadKind::Finish, r, clock_), ResultsStore::ReadStore::Ok);
                ASSERT_EQ(model_.chipRead(r, clock_), Model::Outcome::Done);
            } else if (kind < 8 && model_.firstWaiting() <= model_.finishers()) {
                const int r = *model_.runnerAt(model_.firstWaiting());
                if (chipTimes_.count(r)) continue;
                chipTimes_[r] = clock_;
                ASSERT_EQ(server_.storeRead(ResultsStore::ReadKind::Finish, r, clock_), ResultsStore::ReadStore::Ok);
                ASSERT_EQ(model_.chipRead(r, clock_), Model::Outcome::Done);
            } else {
                const auto stored = server_.storeRead(ResultsStore::ReadKind::TimeOnly, 0, clock_);
                const bool used = model_.pushButton(clock_) != Model::Outcome::Unused;
                ASSERT_EQ(stored, used ? ResultsStore::ReadStore::Ok : ResultsStore::ReadStore::Unused);
            }
        }
    }

    // The workstation's requests: reads land before each one but the range copies that paint
    // the rows (the rows show one moment), and the line the timer typed is stored as meant.
    void beforeRequest(const std::string& request) {
        if (request.rfind("Results|", 0) != 0) return;
        for (const char* copy : {"|getBibs|", "|getFins|", "|getTimes|", "|getAllSearchData|", "|getSelectTimes|"})
            if (request.find(copy) != std::string::npos) return;
        landReads();
        if (request.find("|storeEntry|") != std::string::npos) storeMeant();
    }

    // The line reaches the event: the model takes it as the timer meant it.
    void storeMeant() {
        std::lock_guard lock(mutex_);
        if (!meant_) {
            ADD_FAILURE() << "a line stored that the timer did not type";
            return;
        }
        Model::Typed m = *meant_;
        meant_.reset();
        if (bibText_) {
            int found = -1;
            if (recordStore().findKey(0, editorBibKey(*bibText_, bibKeyLength()), found) != RecordStatus::Ok || found < 1) {
                ADD_FAILURE() << "bib " << *bibText_ << " stored without its runner";
                return;
            }
            m.runner = found;
        }
        Stored stored;
        stored.outcome = model_.typed(m, &stored.place);
        outcome_ = stored;
    }

    void run(int steps) {
        model_.load(server_.getFinsInNewlyAllocatedArray(0, server_.getN_bibs()).value_or(std::vector<int>{}),
                    server_.getTimesInNewlyAllocatedArray(0, server_.getN_times()).value_or(std::vector<int>{}), {});
        f_.boxes.onBox = [this](ui::BoxKind kind, const std::string&) {
            landReads();
            if (kind == ui::BoxKind::SirenYesNo || kind == ui::BoxKind::YesNo)
                return pick(0, 1) ? ui::BoxAnswer::Yes : ui::BoxAnswer::No;
            if (kind == ui::BoxKind::OkCancel) return pick(0, 2) ? ui::BoxAnswer::Ok : ui::BoxAnswer::Cancel;
            return ui::BoxAnswer::Ok;
        };
        m_ = std::make_unique<ResultsEditorModel>(edited_, 0, EditorCallbacks{}, profile_);
        ASSERT_TRUE(m_->setup());
        m_->setVisibleRows(20);
        command(EditorCommand::Last);
        for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int what = pick(0, 19);
            if (what < 2) command(pick(0, 2) == 0 ? EditorCommand::ModeBibs
                                  : pick(0, 1)    ? EditorCommand::ModeTimes
                                                  : EditorCommand::ModeBoth);
            else if (what < 3) command(EditorCommand::Last);
            else if (what < 4) refresh();
            else if (what < 14) typeOnEndRow();
            else typeAtPlace(what < 17);
        }
        m_.reset();
        f_.boxes.onBox = nullptr;
    }

    // The event against the model, the marks of its places too; every chip finisher has his
    // own read's time.
    void check() {
        EXPECT_EQ(server_.getFinsInNewlyAllocatedArray(0, server_.getN_bibs()).value_or(std::vector<int>{}),
                  model_.runnerList())
            << model_.describe();
        EXPECT_EQ(server_.getTimesInNewlyAllocatedArray(0, server_.getN_times()).value_or(std::vector<int>{}),
                  model_.timeList())
            << model_.describe();
        {
            auto held = server_.hold();
            const std::vector<unsigned char> marks =
                server_.placeList().marksOf(static_cast<int>(model_.places().size()));
            EXPECT_EQ(std::vector<unsigned>(marks.begin(), marks.end()), model_.marks()) << model_.describe();
        }
        for (const auto& [record, time] : chipTimes_) {
            const int place = server_.findLastFin(record);
            EXPECT_EQ(place > 0 ? server_.getTime(place) : -2, time) << "chip finisher " << record;
        }
    }

    int endEntries() const { return endEntries_; }

private:
    // What the model made of a line that reached the event, and where.
    struct Stored {
        Model::Outcome outcome = Model::Outcome::Done;
        int place = 0;
    };

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    // A command, then the rows painted as the window paints them after it.
    void command(EditorCommand c) {
        if (betweenKeys_) landReads();
        m_->command(c);
        paint();
    }
    void paint() { m_->rows(m_->top(), m_->visibleRows(), 80); }
    void refresh() {
        if (m_->refreshTick()) paint();
    }

    // What the timer types: a runner (new, unknown to the database, or one with a place) and a
    // time near the last one (sometimes below it), by the mode.
    std::string line(Model::Typed& m, std::optional<std::string>& bibText) {
        const int mode = m_->mode();
        std::string text;
        if (editsBibs(mode)) {
            const int kind = pick(0, 9);
            if (kind < 7 && nextTyped_ < kRunners) bibText = f_.bib(nextTyped_++);
            else if (kind < 9) bibText = std::to_string(70000 + f_.unknownBibs++);
            else if (nextChip_ > 0 && (pick(0, 1) || nextTyped_ == kRunners / 2)) bibText = f_.bib(pick(0, nextChip_ - 1));
            else if (nextTyped_ > kRunners / 2) bibText = f_.bib(pick(kRunners / 2, nextTyped_ - 1));
            else bibText = f_.bib(nextTyped_++);
            text = *bibText;
        }
        if (editsTimes(mode)) {
            const int time = std::max(kHour + clock_ + pick(-400, 400), 0);
            m.time = time;
            char t[40];
            std::snprintf(t, sizeof t, "%d:%02d:%02d.%02d", time / 360000, time / 6000 % 60, time / 100 % 60, time % 100);
            text += (text.empty() ? "" : " ") + std::string(t);
        }
        return text;
    }

    // A line typed on the end row: Enter, whatever arrived since.
    void typeOnEndRow() {
        if (!m_->followsEnd()) command(EditorCommand::Last);
        if (m_->mode() == kEditNone || m_->mode() == kEditNeither) return;
        Model::Typed m;
        enter(m, false);
    }

    // A line typed at a place the timer went to, or in its cell. Only where it splits no pair
    // that came from one read: a runner and time together, or a time for a runner who waits.
    void typeAtPlace(bool atCommandLine) {
        int mode = m_->mode();
        int place = 0;
        {
            std::lock_guard lock(mutex_);
            const int last = std::min(model_.finishers(), model_.times());
            std::vector<int> waiting, pairs;
            for (int p = 1; p <= last; ++p) {
                if (model_.waits(p)) waiting.push_back(p);
                else if (!chipTimes_.count(*model_.runnerAt(p))) pairs.push_back(p);
            }
            if (mode == kEditTimes && atCommandLine && !waiting.empty()) {
                place = waiting[static_cast<size_t>(pick(0, static_cast<int>(waiting.size()) - 1))];
            } else if (last > 0 && (atCommandLine || !pairs.empty())) {
                mode = kEditBoth;
                place = atCommandLine ? pick(1, last) : pairs[static_cast<size_t>(pick(0, static_cast<int>(pairs.size()) - 1))];
            }
        }
        if (place == 0) return;
        if (m_->mode() != mode) command(EditorCommand::ModeBoth);
        m_->typeLine("#" + std::to_string(place));
        paint();
        if (m_->cursor() != place - 1) return;  // the mode's rows end before it
        Model::Typed m;
        m.end = false;
        m.cell = !atCommandLine;
        m.place = place;
        if (m.cell) {
            command(EditorCommand::Edit);
            if (!m_->inPlaceEdit().open) return;
        }
        {
            std::lock_guard lock(mutex_);
            m.seenRunner = model_.runnerAt(place);
            m.seenTime = model_.timeAt(place);
        }
        enter(m, m.cell);
        if (m.cell) command(EditorCommand::Home);
    }

    void enter(Model::Typed m, bool cell) {
        std::optional<std::string> bibText;
        const std::string text = line(m, bibText);
        const size_t boxesBefore = f_.boxes.texts.size();
        {
            std::lock_guard lock(mutex_);
            meant_ = m;
            bibText_ = bibText;
            outcome_.reset();
        }
        if (betweenKeys_) landReads();
        if (cell) m_->setInPlaceText(text);
        else m_->setCommandLineText(text);
        m_->command(EditorCommand::Return);
        std::optional<Stored> outcome;
        {
            std::lock_guard lock(mutex_);
            outcome = outcome_;
            meant_.reset();
        }
        const std::vector<std::string> shown(f_.boxes.texts.begin() + static_cast<long>(boxesBefore), f_.boxes.texts.end());
        if (!outcome) {
            // Nothing reached the event: a box answered No or Cancel, or the runner has a place.
            std::lock_guard lock(mutex_);
            int found = -1;
            const bool placed = bibText && recordStore().findKey(0, editorBibKey(*bibText, bibKeyLength()), found) == RecordStatus::Ok &&
                                found > 0 && model_.placeOf(found) > 0;
            EXPECT_TRUE(placed || !shown.empty()) << "\"" << text << "\" was not stored, and no box said why";
        } else if (outcome->outcome == Model::Outcome::Moved) {
            EXPECT_EQ(m_->commandLineText(), text) << "the line is kept";
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                    [](const std::string& s) { return s.find("has changed since it was shown") != std::string::npos; }))
                << "place " << m.place << " moved without a word";
            m_->setCommandLineText("");
        } else if ((outcome->outcome == Model::Outcome::Done || outcome->outcome == Model::Outcome::WholePlace) && m.end) {
            ++endEntries_;
            EXPECT_TRUE(m_->followsEnd()) << "\"" << text << "\" left the end row";
            if (m_->mode() == kEditBibs) {
                EXPECT_EQ(m_->insertionNote(), "") << "\"" << text << "\" said it was inserted";
            }
        }
        paint();
    }

    TypedEntries& f_;
    LocalEventResults& server_;
    EventResults& edited_;
    ResultsEditorProfile profile_;
    std::mt19937 rng_;
    std::unique_ptr<ResultsEditorModel> m_;
    std::mutex mutex_;
    Model model_;
    std::map<int, int> chipTimes_;
    std::optional<Model::Typed> meant_;
    std::optional<std::string> bibText_;
    std::optional<Stored> outcome_;
    int clock_ = 0;
    int nextChip_ = 0;
    int nextTyped_ = kRunners / 2;
    int endEntries_ = 0;
    bool betweenKeys_;
};

}  // namespace typed_entries

namespace typed_entries {

void emptyEvent(LocalEventResults& e) {
    ASSERT_TRUE(e.setN_bibs(0, true));
    ASSERT_TRUE(e.setN_times(0, true));
}

// Each workstation request crosses the relay and the server's connection thread: the workstation
// runs the first seeds of QVServer's.
constexpr int kSteps = 40;
constexpr unsigned kServerSeeds = 200;
constexpr unsigned kWorkstationSeeds = 10;

TEST_F(TypedEntries, AWorkstationsLinesGoWhereTheTimerMeantThemWhileReadsLandBetweenItsRequests) {
    ASSERT_NO_FATAL_FAILURE(serveThroughRelay());
    int endEntries = 0;
    for (unsigned seed = 1; seed <= kWorkstationSeeds && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        emptyEvent(*server);
        TypingRun run(*this, *server, *remote, workstationEditorProfile(), seed, false);
        relay->beforeEachRequest([&run](const std::string& request) { run.beforeRequest(request); });
        run.run(kSteps);
        relay->beforeEachRequest(nullptr);
        run.check();
        endEntries += run.endEntries();
    }
    EXPECT_GT(endEntries, 100) << "few lines were typed on the end row";
}

TEST_F(TypedEntries, QVServersLinesGoWhereTheTimerMeantThemWhileReadsLandBetweenKeysAndUnderABox) {
    WatchedEvent event("5K", kRunners * 4);
    int endEntries = 0;
    for (unsigned seed = 1; seed <= kServerSeeds && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        emptyEvent(event);
        TypingRun run(*this, event, event, ResultsEditorProfile{}, seed, true);
        event.beforeEntry = [&run] { run.beforeRequest("Results|5K|storeEntry|"); };
        run.run(kSteps);
        event.beforeEntry = nullptr;
        run.check();
        endEntries += run.endEntries();
    }
    EXPECT_GT(endEntries, 500) << "few lines were typed on the end row";
}

}  // namespace typed_entries

namespace typed_entries {

// A workstation's block commands and Alt+Up/Down while reads land on the server before each of
// its requests, between the timer's keys and during the command: each is one request, made by
// the server at once from what the timer saw (the rows painted, or the places as they were
// when Enter was pressed), or not at all. The event is checked against the places model
// (support/places_model.h) after every command.
class BlockRun {
public:
    BlockRun(TypedEntries& f, LocalEventResults& server, EventResults& edited, unsigned seed)
        : f_(f), server_(server), edited_(edited), rng_(seed) {}

    // Reads land on the server now, the same in the model: chip reads of new runners and of
    // runners whose place waits for a time, bib lines and push-button times.
    void landReads() {
        const int n = pick(0, 9) < 7 ? 0 : pick(1, 2);
        for (int i = 0; i < n; ++i) {
            clock_ += pick(20, 300);
            const int kind = pick(0, 9);
            int waiting = 0;
            for (int p = 1, f = model_.finishers(); p <= f && waiting == 0; ++p)
                if (model_.waits(p)) waiting = p;
            if (kind < 3 && waiting > 0) {
                // The runner of a place that waits for a time: his read fills it.
                const int r = *model_.places()[static_cast<size_t>(waiting - 1)].runner;
                if (r <= 0) continue;
                const auto stored = server_.storeRead(ResultsStore::ReadKind::Finish, r, kHour + clock_);
                const bool duplicate = model_.chipRead(r, kHour + clock_) == qvtest::PlacesModel::Outcome::Duplicate;
                ASSERT_EQ(stored, duplicate ? ResultsStore::ReadStore::Duplicate : ResultsStore::ReadStore::Ok);
            } else if (kind < 6 && next_ < kRunners) {
                const int r = f_.record(next_++);
                ASSERT_EQ(server_.storeRead(ResultsStore::ReadKind::Finish, r, kHour + clock_), ResultsStore::ReadStore::Ok);
                model_.chipRead(r, kHour + clock_);
            } else if (kind < 8 && next_ < kRunners) {
                const int r = f_.record(next_++);
                ASSERT_EQ(server_.storeRead(ResultsStore::ReadKind::RunnerOnly, r, 0), ResultsStore::ReadStore::Ok);
                model_.bibLine(r);
            } else {
                const auto stored = server_.storeRead(ResultsStore::ReadKind::TimeOnly, 0, kHour + clock_);
                const bool used = model_.pushButton(kHour + clock_) != qvtest::PlacesModel::Outcome::Unused;
                ASSERT_EQ(stored, used ? ResultsStore::ReadStore::Ok : ResultsStore::ReadStore::Unused);
            }
        }
    }

    // Before each of the workstation's requests reads land; a change request is counted, and
    // the block change is made in the model right where the server makes it.
    void beforeRequest(const std::string& request) {
        std::lock_guard lock(mutex_);
        if (request.rfind("Results|5K|", 0) != 0) return;
        const std::string op = request.substr(11, request.find('|', 11) - 11);
        landReads();
        static const std::set<std::string> changes = {"setFin", "setFinEnd", "insertFin", "deleteFin", "setTime",
                                                      "setTimeEnd", "insertTime", "deleteTime", "setN_bibs",
                                                      "setN_times", "storeEntry", "insertPlace", "setPlace",
                                                      "deletePlace", "swapPlaces", "changeBlock"};
        if (changes.count(op)) changeRequests_.push_back(op);
        if (op == "changeBlock") makeInModel(request);
    }

    // The change the request asks for, made in the model: nothing unless each place it names
    // holds what the timer saw there.
    void makeInModel(const std::string& request) {
        std::vector<int> n;
        for (size_t at = request.find('|', 11); at != std::string::npos; at = request.find('|', at + 1))
            n.push_back(std::stoi(request.substr(at + 1)));
        ASSERT_EQ(n.size(), 13u) << request;
        ResultsStore::BlockChange change;
        change.kind = static_cast<ResultsStore::BlockKind>(n[0]);
        change.x = n[2];
        change.a = n[3];
        change.b = n[4];
        const std::vector<int> named = blockNamedPlaces(change);
        ASSERT_TRUE(n[6] & 64) << "a block change without what the timer saw: " << request;
        for (size_t k = 0; k < named.size(); ++k) {
            const int place = named[k];
            const auto& all = model_.places();
            const qvtest::PlacesModel::Place now =
                place <= static_cast<int>(all.size()) ? all[static_cast<size_t>(place - 1)] : qvtest::PlacesModel::Place{};
            const std::optional<int> seenRunner = n[6] & (1 << (2 * k)) ? std::optional<int>(n[7 + 2 * k]) : std::nullopt;
            const int seenTime = n[6] & (2 << (2 * k)) ? n[8 + 2 * k] : 0;
            if (now.runner != seenRunner || now.time.value_or(0) != seenTime) {
                outcome_ = Made{Made::Moved, place};
                return;
            }
        }
        const auto result =
            model_.block(static_cast<qvtest::PlacesModel::Block>(n[0]), n[1], n[2], n[3], n[4], n[5]);
        outcome_ = result == qvtest::PlacesModel::Outcome::Refused ? Made{Made::Refused, model_.refusedAt()}
                                                                   : Made{Made::Done, 0};
    }

    void run(int steps) {
        ui::HeadlessUi::instance().reset();
        f_.boxes.onBox = [](ui::BoxKind, const std::string&) { return ui::BoxAnswer::Ok; };
        m_ = std::make_unique<ResultsEditorModel>(edited_, 0, EditorCallbacks{}, workstationEditorProfile());
        ASSERT_TRUE(m_->setup());
        m_->setVisibleRows(20);
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step) + ": " + trail_);
            const int mode = pick(0, 2);
            m_->command(mode == 0 ? EditorCommand::ModeBibs : mode == 1 ? EditorCommand::ModeTimes : EditorCommand::ModeBoth);
            if (pick(0, 1)) m_->rows(m_->top(), m_->visibleRows(), 80);
            {
                std::lock_guard lock(mutex_);
                changeRequests_.clear();
                outcome_.reset();
                f_.boxes.texts.clear();
            }
            if (pick(0, 3) == 0) exchange();
            else typeBlock();
            check();
        }
        m_.reset();
        f_.boxes.onBox = nullptr;
    }

    int made() const { return made_; }
    int moved() const { return moved_; }

private:
    struct Made {
        enum Kind { Done, Moved, Refused } kind;
        int place;
    };

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    // A place to name: often one where reads land (the first that waits for a time, the last
    // ones), now and then one outside the lists.
    int place() {
        std::lock_guard lock(mutex_);
        const int n = std::max(model_.finishers(), model_.times());
        const int kind = pick(0, 9);
        if (kind < 3) {
            for (int p = 1, f = model_.finishers(); p <= f; ++p)
                if (model_.waits(p)) return p;
        }
        if (kind < 5) return std::max(n - pick(-1, 1), 1);
        return kind == 5 ? pick(0, n + 2) : pick(1, std::max(n, 1));
    }

    void exchange() {
        const int last = std::max(model_.finishers(), model_.times());
        m_->scrollTo(pick(0, std::max(last - 1, 0)));
        const bool down = pick(0, 1);
        trail_ += std::string(down ? "Alt+Down row " : "Alt+Up row ") + std::to_string(m_->cursor()) + "; ";
        m_->command(down ? EditorCommand::MoveDown : EditorCommand::MoveUp);
    }

    void typeBlock() {
        const int x = place(), a = place(), b = place();
        std::string line;
        switch (pick(0, 5)) {
        case 0: line = "@REV " + std::to_string(x) + " " + std::to_string(a); break;
        case 1: line = "@SWAP " + std::to_string(x) + " " + std::to_string(a); break;
        case 2:
            line = "@MOVE " + std::to_string(x) + " " + std::to_string(x + pick(0, 2)) + " " +
                   std::to_string(pick(0, 1) ? x + pick(3, 5) : std::max(x - pick(1, 3), 1));
            break;
        case 3: line = "@DEL " + std::to_string(x) + " " + std::to_string(x + pick(0, 2)); break;
        case 4: line = "@ADD " + std::to_string(pick(1, 5)) + " " + std::to_string(a) + " " + std::to_string(b); break;
        default: line = "@TIME 1:20:00 " + std::to_string(a) + " " + std::to_string(b); break;
        }
        trail_ += "mode " + std::to_string(m_->mode()) + " " + line + "; ";
        m_->typeLine(line);
    }

    // One change request at most, the block change; the event as the model says; the words
    // the editor said for a place changed since it was seen or a place from one read.
    void check() {
        std::lock_guard lock(mutex_);
        EXPECT_LE(changeRequests_.size(), 1u) << "a block command sent as several changes";
        if (!changeRequests_.empty()) {
            EXPECT_EQ(changeRequests_.front(), "changeBlock");
        }
        auto said = [&](const std::string& text) {
            return std::any_of(f_.boxes.texts.begin(), f_.boxes.texts.end(),
                               [&](const std::string& s) { return s.find(text) != std::string::npos; });
        };
        if (outcome_ && outcome_->kind == Made::Moved) {
            ++moved_;
            EXPECT_TRUE(said("Place " + std::to_string(outcome_->place) + " has changed since it was shown"));
        } else if (outcome_ && outcome_->kind == Made::Refused) {
            EXPECT_TRUE(said("Place " + std::to_string(outcome_->place) + " ")) << "the refusal named another place";
        } else if (outcome_) {
            ++made_;
            EXPECT_TRUE(f_.boxes.texts.empty()) << "a box after a change that was made";
        }
        auto held = server_.hold();
        const PlaceList& list = server_.placeList();
        const std::vector<int> fins(list.finishOrder().begin() + 1, list.finishOrder().begin() + 1 + list.finishers());
        const std::vector<int> times(list.times().begin() + 1, list.times().begin() + 1 + list.timeCount());
        EXPECT_EQ(fins, model_.runnerList()) << model_.describe();
        EXPECT_EQ(times, model_.timeList()) << model_.describe();
        const std::vector<unsigned char> marks = list.marksOf(static_cast<int>(model_.places().size()));
        EXPECT_EQ(std::vector<unsigned>(marks.begin(), marks.end()), model_.marks()) << model_.describe();
    }

    TypedEntries& f_;
    LocalEventResults& server_;
    EventResults& edited_;
    std::mt19937 rng_;
    std::unique_ptr<ResultsEditorModel> m_;
    std::mutex mutex_;
    qvtest::PlacesModel model_;
    std::vector<std::string> changeRequests_;
    std::optional<Made> outcome_;
    std::string trail_;
    int clock_ = 0;
    int next_ = 0;
    int made_ = 0, moved_ = 0;
};

TEST_F(TypedEntries, AWorkstationsBlockCommandIsOneChangeMadeFromWhatTheTimerSawWhileReadsLand) {
    ASSERT_NO_FATAL_FAILURE(serveThroughRelay());
    int made = 0, moved = 0;
    for (unsigned seed = 1; seed <= kWorkstationSeeds && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        emptyEvent(*server);
        BlockRun run(*this, *server, *remote, seed);
        relay->beforeEachRequest([&run](const std::string& request) { run.beforeRequest(request); });
        run.run(kSteps);
        relay->beforeEachRequest(nullptr);
        made += run.made();
        moved += run.moved();
    }
    std::printf("%d block changes made, %d refused as a place changed\n", made, moved);
    EXPECT_GT(made, 100) << "few block commands were made";
    EXPECT_GT(moved, 10) << "no read changed a place the timer saw";
}

}  // namespace typed_entries

// Seeded sequences of what reaches a race's results at a finish line and of what writes and
// reads them back: chip reads with their runner and time (a bandit among them) from one device
// row, bib lines and push-button times from another, workstations' reads with their ids, the
// timer's typed entries and edits among them (a bib, a time, a line typed on the end row, a
// place deleted, a sort), saves of every kind (the whole race, one event, one list of one
// event), reloads of each kind (some before the event's first save), and kills at any moment
// between them, inside a save of one event (after its note, or before it) and inside the
// openings that follow, again and again. The program itself is the reference for a kill:
// after it and an opening from exactly what is on disk the events hold what they held before.
// A reload over events with nothing typed since their files were written changes nothing; one
// after typed entries keeps every read with the partner it had, drops what was typed (a time
// whose typed runner went waits in its own place, with the unknown runner 0) and doubles no
// read; a refused reload changes nothing. A workstation's read sent again after a kill is
// answered by its id and not stored twice.

#include "core/race_paths.h"
#include "core/settings.h"
#include "platform/disk_forcing_for_tests.h"
#include "racedb/journal_recovery.h"
#include "racedb/race_events.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_reload.h"
#include "racedb/results_store.h"
#include "support/serial_peer_helpers.h"
#include "support/test_support.h"
#include "support/unforced_disk_writes.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/sent_reads.h"
#include "timing/waiting_reads.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// A named namespace: the folder's test files are compiled together.
namespace journal_sequences {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qvtest::SerialPeer;
using qvtest::TimingRace;

constexpr int kRunners = 40;
// The runners the timer types are numbers of their own: a typed runner is told from a read's.
constexpr int kTypedRunners = 20;
constexpr int kChipPort = 3;
constexpr int kPsionPort = 4;
const char* const kEvents[] = {"5K", "10K"};

// An event as the program holds it: runners, times and the places' marks.
struct Held {
    std::vector<int> fins, times;
    std::vector<unsigned char> marks;
    bool operator==(const Held&) const = default;
};

Held heldIn(EventResults& event) {
    auto lock = event.hold();
    const PlaceList& places = localEvent(event).placeList();
    Held held;
    held.fins = TimingRace::finishers(event);
    held.times = TimingRace::times(event);
    held.marks = places.marksOf(static_cast<int>(std::max(held.fins.size(), held.times.size())));
    return held;
}

std::string describe(const Held& held) {
    std::ostringstream out;
    for (size_t i = 0; i < held.marks.size(); ++i)
        out << (i + 1) << ": " << (i < held.fins.size() ? std::to_string(held.fins[i]) : "-") << " "
            << (i < held.times.size() ? std::to_string(held.times[i]) : "-") << " marks "
            << static_cast<int>(held.marks[i]) << "\n";
    return out.str();
}

// The result files of an event as they stand, by extension (absent: none).
using FileBytes = std::map<std::string, std::optional<std::string>>;
constexpr const char* kResultExtensions[] = {"FN2", "FN4", "TM4", "PLC"};

class JournalSequences : public ::testing::Test {
public:
    void SetUp() override {
        saved_ = Settings;
        Settings.saveAllResults = false;
        Settings.saveAsciiBibs = false;
        Settings.saveResultsDir.clear();
        Settings.notFoundAdded = false;
        Settings.mergeMode = false;
        Settings.popupForDuplicates = false;
        for (const char* name : kEvents) race_.addEvent(name);
        readJournal().carry = unstoredDeviceReads;
        readJournal().lasting = sentReadIdsRecords;
        ASSERT_TRUE(readJournal().start(readJournalPath()));
        chips_.useAsPort(kChipPort);
        psion_.useAsPort(kPsionPort);
        ASSERT_TRUE(startRows());
    }
    void TearDown() override {
        stopDeviceRows();
        readJournal().end(false);
        readJournal().carry = nullptr;
        readJournal().lasting = nullptr;
        forgetSentReadIds();
        Settings = saved_;
    }

    bool startRows() {
        std::string error;
        // Chip and bib reads name their event; the push buttons and bib lines go to 5K.
        const bool chips = init_ext_timer(0, false, kChipPort, 9600, false, false, DEV_OPEN_INTERFACE, "*", error);
        EXPECT_TRUE(chips) << error;
        const bool psion = init_ext_timer(1, false, kPsionPort, 9600, false, false, DEV_PSION, "1", error);
        EXPECT_TRUE(psion) << error;
        return chips && psion;
    }

    // Sends a device's line and polls until the row has taken it into the journal.
    bool take(SerialPeer& peer, const std::string& line) {
        const long before = readJournal().appended();
        peer.send(line);
        return race_.pollUntil([&] { return readJournal().appended() > before; }, 5s);
    }

    std::map<std::string, Held> heldNow() {
        std::map<std::string, Held> all;
        for (const char* name : kEvents) all[name] = heldIn(*race_.event(name));
        return all;
    }

    FileBytes filesOf(const std::string& event) {
        FileBytes files;
        for (const char* extension : kResultExtensions) {
            const fs::path path = race_.path(event + "." + extension);
            files[extension] = fs::exists(path) ? std::optional<std::string>(qvtest::readFile(path)) : std::nullopt;
        }
        return files;
    }

    // The program dies here: its rows, its memory and its journal's open file are gone; what
    // is on disk stays. Then it opens the race again as the program does: the events read
    // from their files, the journal's saves finished and its reads put back. Each step of
    // `cutOpenings` is an opening that dies too, at that one of its forcing points (a child
    // process that ends there as a crash would, from what is on disk).
    void killAndOpen(const std::vector<long>& cutOpenings = {}) {
        stopDeviceRows();
        readJournal().end(false);
        forgetSentReadIds();
        for (long step : cutOpenings) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                platform::endAtDiskStepForTests(step);
                reopenEvents();
                (void)openReadJournal();
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        reopenEvents();
        (void)openReadJournal();
        ASSERT_TRUE(startRows());
    }

    static void reopenEvents() {
        for (LocalEventResults* e = eventList; e; e = e->next()) {
            auto lock = e->hold();
            e->placeList().setAll({}, {}, {});
            readres(*e, raceFolder);
            e->changed = 0;
        }
    }

    TimingRace race_{kRunners + kTypedRunners};
    SerialPeer chips_, psion_;
    ProgramSettings saved_;
    // What the files and the journal hold counts, not the disk's promise.
    qvtest::UnforcedDiskWrites unforced_;
};

// What one sequence reached, over all of them.
struct Reached {
    int kills = 0;
    int killsInsideASave = 0;
    int openingsCut = 0;
    int reloads = 0;
    int reloadsRefused = 0;
    int reloadsAfterTyping = 0;
    int reloadsBeforeTheFirstSave = 0;
    int timesLeftWaiting = 0;
    int idsAnswered = 0;
    int bandits = 0;
    int typed = 0;
};

// What was typed into an event since each of its lists was last written, and the reads since
// both were.
struct SinceSaved {
    std::set<int> runners, times;  // typed
    std::set<int> readTimes;       // of chip reads, push buttons and desks' reads
    bool runnersEdited = false;    // a runner typed, or a change that moved runners
    bool timesEdited = false;
    bool apart = false;            // one list was saved alone since both were
};

class Sequence {
public:
    Sequence(JournalSequences& test, unsigned seed, Reached& reached)
        : test_(test), random_(seed), seed_(seed), reached_(reached) {}

    // False (after the failure) when the program left what it held.
    bool step() {
        const int kind = pick(0, 99);
        if (kind < 24) return chipRead();
        if (kind < 32) return bibLine();
        if (kind < 42) return pushButton();
        if (kind < 50) return deskRead();
        if (kind < 62) return typed();
        if (kind < 65) return saveRace();
        if (kind < 77) return saveEvent();
        if (kind < 94) return reload();
        return chance(20) ? killInsideOpenings() : kill();
    }

    bool finish() { return kill(); }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(0, 99) < percent; }
    const char* event() { return kEvents[pick(0, 1)]; }
    int nextTime() { return clock_ += pick(10, 300); }
    static std::string clockText(int hundredths) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hundredths / 360000, hundredths / 6000 % 60,
                      hundredths / 100 % 60, hundredths % 100);
        return text;
    }
    void note(const std::string& text) { trail_ += text + "; "; }

    bool fail(const std::string& what) {
        std::string held;
        for (const auto& [name, h] : test_.heldNow()) held += name + ":\n" + describe(h);
        ADD_FAILURE() << "seed " << seed_ << " after: " << trail_ << "\n" << what << "\n" << held;
        return false;
    }
    bool same(const std::map<std::string, Held>& before, const char* what) {
        const std::map<std::string, Held> now = test_.heldNow();
        for (const auto& [name, held] : before)
            if (now.at(name) != held) return fail(std::string(what) + ": " + name + " was\n" + describe(held));
        return true;
    }

    // ---- Reads ----

    bool chipRead() {
        const char* e = event();
        const bool bandit = chance(10);
        const std::string bib = bandit ? "999" : std::to_string(pick(1, kRunners));
        reached_.bandits += bandit;
        const int t = nextTime();
        since_[e].readTimes.insert(t);
        note(std::string("chip ") + bib + "@" + std::to_string(t) + " " + e);
        if (!test_.take(test_.chips_, "QVBI," + bib + "," + clockText(t) + "," + e + "\r"))
            return fail("the chip read was not taken");
        return true;
    }

    bool bibLine() {
        const std::string bib = std::to_string(pick(1, kRunners));
        note("bib line " + bib);
        if (!test_.take(test_.psion_, "B\r" + bib + "\r")) return fail("the bib line was not taken");
        return true;
    }

    bool pushButton() {
        const int t = nextTime();
        since_["5K"].readTimes.insert(t);
        note("push " + std::to_string(t));
        if (!test_.take(test_.psion_, "T\r" + std::to_string(t) + "\r")) return fail("the push button was not taken");
        return true;
    }

    // A workstation's read with its id, or one sent again whose answer never came.
    bool deskRead() {
        if (!sent_.empty() && chance(30)) {
            const auto& [read, answer] = sent_[static_cast<size_t>(pick(0, static_cast<int>(sent_.size()) - 1))];
            note("desk read " + read.id + " sent again");
            const auto before = test_.heldNow();
            const std::optional<SentReadAnswer> again =
                storeSentRead(*test_.race_.event(read.event), read, true);
            ++reached_.idsAnswered;
            if (!again) return fail("a read sent again was not answered");
            // After a kill, a read whose id no longer outlives the saves answers as stored.
            if (again->answer != answer && again->answer != 0)
                return fail("a read sent again was answered otherwise than at first");
            return same(before, "a read sent again was stored again");
        }
        JournalSentRead read;
        read.event = event();
        read.kind = static_cast<int>(ResultsStore::ReadKind::Finish);
        read.record = pick(1, kRunners);
        read.time = nextTime();
        since_[read.event].readTimes.insert(read.time);
        read.id = "s" + std::to_string(seed_) + "-" + std::to_string(++ids_);
        read.desk = "timing desk";
        note("desk read " + read.id + " " + std::to_string(read.record) + "@" + std::to_string(read.time) + " " +
             read.event);
        const std::optional<SentReadAnswer> answer = storeSentRead(*test_.race_.event(read.event), read, true);
        if (!answer) return fail("the desk's read was not stored");
        sent_.emplace_back(read, answer->answer);
        return true;
    }

    // ---- Saves ----

    bool saveRace() {
        note("save all");
        if (!saveAllResults(eventList)) return fail("the save of every event failed");
        since_.clear();
        return true;
    }

    // F10 of one event, Save numbers or Save times; now and then the program dies inside it.
    bool saveEvent() {
        const char* name = event();
        EventResults& e = *test_.race_.event(name);
        const int what = pick(0, 2);
        const int inside = chance(20) ? pick(1, 2) : 0;  // 1: after the note, 2: before it
        note(std::string(what == 0 ? "save " : what == 1 ? "save numbers " : "save times ") + name +
             (inside == 1   ? " (killed after its note)"
              : inside == 2 ? " (killed before its note)"
                            : ""));
        const auto before = test_.heldNow();
        const FileBytes old = test_.filesOf(name);
        const long journalBefore = static_cast<long>(fs::file_size(readJournalPath()));
        const bool failed = what == 0 ? e.save() : what == 1 ? e.saveBibs() : e.saveTimes();
        if (failed) return fail("the save failed");
        SinceSaved& since = since_[name];
        if (what == 0) {
            since = {};
        } else {
            since.apart = true;
            (what == 1 ? since.runners : since.times).clear();
            (what == 1 ? since.runnersEdited : since.timesEdited) = false;
        }
        if (!inside) return true;
        // What the disk holds when the program dies inside the save: the files it wrote beside
        // their targets, the old ones in place, the journal with its note or without it.
        const FileBytes written = test_.filesOf(name);
        for (const auto& [extension, bytes] : written) {
            if (bytes == old.at(extension)) continue;
            const fs::path path = test_.race_.path(std::string(name) + "." + extension);
            if (bytes) qvtest::writeFile(path.string() + ".saving", *bytes);
            if (old.at(extension)) qvtest::writeFile(path, *old.at(extension));
            else fs::remove(path);
        }
        if (inside == 2) fs::resize_file(readJournalPath(), static_cast<uintmax_t>(journalBefore));
        ++reached_.killsInsideASave;
        return killAndCompare(before);
    }

    // ---- Reloads ----

    bool reload() {
        const char* name = chance(70) ? kEvents[0] : event();
        const int how = chance(50) ? 0 : pick(1, 2);
        const ResultsLoad what = how == 0 ? ResultsLoad::Both : how == 1 ? ResultsLoad::FinishOrder : ResultsLoad::Times;
        note(std::string(how == 0 ? "reload " : how == 1 ? "reload numbers " : "reload times ") + name);
        reached_.reloadsBeforeTheFirstSave +=
            !fs::exists(test_.race_.path(std::string(name) + ".FN2")) && !fs::exists(test_.race_.path(std::string(name) + ".TM4"));
        const auto before = test_.heldNow();
        const std::optional<ReadsKept> kept = raceEvents().reloadResults(*test_.race_.event(name), what);
        if (!kept) return fail("the reload failed");
        ++reached_.reloads;
        if (kept->lost > 0) return fail("a read was not stored again");
        if (kept->refused()) {
            ++reached_.reloadsRefused;
            note("refused at " + std::to_string(kept->refusedAt));
            return same(before, "a refused reload changed the event");
        }
        SinceSaved& since = since_[name];
        const bool runners = what != ResultsLoad::Times, times = what != ResultsLoad::FinishOrder;
        if (!(runners && since.runnersEdited) && !(times && since.timesEdited))
            return same(before, "the reload changed the event");
        ++reached_.reloadsAfterTyping;
        if (!reloadedAsTyped(before.at(name), test_.heldNow().at(name), what, *kept, since)) return false;
        // What was typed since the files were written went with the reload.
        if (runners) {
            since.runners.clear();
            since.runnersEdited = false;
        }
        if (times) {
            since.times.clear();
            since.timesEdited = false;
        }
        // The reload itself outlives a kill.
        return !chance(30) || kill();
    }

    // A reload after typed entries and edits: the other list as it was, no time typed since
    // the list was written, no read time twice, and after F9 each read time with the runner it
    // had (a time whose typed runner went with the unknown runner 0, waiting for him).
    bool reloadedAsTyped(const Held& was, const Held& now, ResultsLoad what, const ReadsKept& kept,
                         const SinceSaved& since) {
        if (what == ResultsLoad::FinishOrder && now.times != was.times) return fail("Load numbers changed the times");
        if (what == ResultsLoad::Times && now.fins != was.fins) return fail("Load times changed the bib numbers");
        std::map<int, int> seen;
        for (int t : now.times) {
            if (what != ResultsLoad::FinishOrder && since.times.count(t))
                return fail("the typed time " + std::to_string(t) + " stayed");
            if (since.readTimes.count(t) && ++seen[t] > 1) return fail("the read time " + std::to_string(t) + " is twice");
        }
        if (what != ResultsLoad::Both || since.apart) return true;
        int waiting = 0;
        for (size_t i = 0; i < was.fins.size() && i < was.times.size(); ++i) {
            const int r = was.fins[i], t = was.times[i];
            if (!since.readTimes.count(t)) continue;
            const bool typedRunner = since.runners.count(r) > 0;
            const int wanted = typedRunner ? 0 : r;
            bool kept = false;
            for (size_t j = 0; j < now.fins.size() && j < now.times.size(); ++j)
                kept = kept || (now.fins[j] == wanted && now.times[j] == t);
            if (!kept)
                return fail("the read time " + std::to_string(t) + " is no longer with " +
                            (typedRunner ? "the unknown runner" : "runner " + std::to_string(r)) + "\nwas:\n" +
                            describe(was));
            waiting += typedRunner;
        }
        reached_.timesLeftWaiting += waiting;
        if (kept.timesWaiting < waiting) return fail("the times that wait were not all told");
        return true;
    }

    // ---- The timer's entries and edits ----

    bool typed() {
        // Mostly into 5K, where the push buttons and bib lines go.
        const char* name = chance(70) ? kEvents[0] : event();
        EventResults& e = *test_.race_.event(name);
        SinceSaved& since = since_[name];
        ++reached_.typed;
        const int kind = pick(0, 5);
        since.runnersEdited = since.runnersEdited || kind != 2;
        since.timesEdited = since.timesEdited || kind >= 2;
        if (kind <= 3) {
            ResultsStore::EditorEntry entry;
            entry.where = ResultsStore::EntryWhere::End;
            if (kind != 2) entry.record = kRunners + pick(1, kTypedRunners);
            if (kind >= 2) entry.time = nextTime();
            note(std::string("typed ") + (entry.record ? std::to_string(*entry.record) : "") + " " +
                 (entry.time ? std::to_string(*entry.time) : "") + " " + name);
            const ResultsStore::EntryStored stored = e.storeEntry(entry);
            if (stored.status == ResultsStore::EntryStatus::Ok) {
                if (entry.record) since.runners.insert(*entry.record);
                if (entry.time) since.times.insert(*entry.time);
            }
            // A numbers-mode timer: a bib typed, its push-button time.
            return kind > 1 || name != kEvents[0] || !chance(60) || pushButton();
        }
        if (kind == 4) {
            ResultsStore::EditorEdit edit;
            edit.kind = ResultsStore::EditKind::Delete;
            edit.halves = kPlaceRunners | kPlaceTimes;
            {
                auto lock = e.hold();
                const int f = e.getN_bibs(), t = e.getN_times();
                if (std::max(f, t) == 0) return true;
                edit.place = pick(1, std::max(f, t));
                if (edit.place <= f) edit.seenRecord = e.getFin(edit.place);
                if (edit.place <= t) edit.seenTime = e.getTime(edit.place);
            }
            note("delete place " + std::to_string(edit.place) + " " + name);
            (void)e.editPlaces(edit);
            return true;
        }
        note(std::string("sort by time ") + name);
        (void)e.sortByTime();
        return true;
    }

    // ---- Kills ----

    bool kill() {
        note("kill");
        return killAndCompare(test_.heldNow());
    }

    // The program dies, and so do the openings after it, each at a forcing point of its own.
    bool killInsideOpenings() {
        std::vector<long> cuts(static_cast<size_t>(pick(1, 2)));
        for (long& step : cuts) step = pick(1, 10);
        std::string steps;
        for (long step : cuts) steps += " " + std::to_string(step);
        note("kill, openings cut at forcing points" + steps);
        reached_.openingsCut += static_cast<int>(cuts.size());
        return killAndCompare(test_.heldNow(), cuts);
    }

    bool killAndCompare(const std::map<std::string, Held>& before, const std::vector<long>& cutOpenings = {}) {
        ++reached_.kills;
        test_.killAndOpen(cutOpenings);
        if (testing::Test::HasFatalFailure()) return false;
        // The opening saved what it put back.
        since_.clear();
        return same(before, "the opening after the kill holds otherwise");
    }

    JournalSequences& test_;
    std::mt19937 random_;
    unsigned seed_;
    Reached& reached_;
    int clock_ = 10 * 360000;
    int ids_ = 0;
    std::vector<std::pair<JournalSentRead, int>> sent_;
    std::string trail_;
    std::map<std::string, SinceSaved> since_;
};

TEST_F(JournalSequences, AKillAtAnyMomentAndEveryReloadKeepWhatTheEventsHeld) {
    const char* only = std::getenv("QV_JOURNAL_SEED");
    const unsigned first = only ? static_cast<unsigned>(std::atoi(only)) : 1;
    const unsigned last = only ? first : 120;
    Reached reached;
    for (unsigned seed = first; seed <= last; ++seed) {
        // Each sequence is a race of its own: no results or journal of the one before.
        for (const char* name : kEvents) {
            EventResults& e = *race_.event(name);
            ASSERT_TRUE(e.setN_bibs(0, true) && e.setN_times(0, true));
        }
        forgetSentReadIds();
        if (seed % 4 == 0) {
            // A race whose results were never written: the first reloads find no files.
            readJournal().end(false);
            fs::remove(readJournalPath());
            for (const char* name : kEvents)
                for (const char* extension : kResultExtensions) fs::remove(race_.path(std::string(name) + "." + extension));
            ASSERT_TRUE(readJournal().start(readJournalPath()));
        } else {
            ASSERT_TRUE(saveAllResults(eventList));
        }
        Sequence sequence(*this, seed, reached);
        bool ok = true;
        for (int i = 0; i < 30 && ok; ++i) ok = sequence.step();
        if (ok) ok = sequence.finish();
        if (!ok) break;
    }
    if (!only) {
        EXPECT_GT(reached.killsInsideASave, 20);
        EXPECT_GT(reached.openingsCut, 30);
        EXPECT_GT(reached.reloads - reached.reloadsRefused, 100);
        EXPECT_GT(reached.reloadsAfterTyping, 50);
        EXPECT_GT(reached.reloadsBeforeTheFirstSave, 10);
        EXPECT_GT(reached.timesLeftWaiting, 3);
        EXPECT_GT(reached.idsAnswered, 50);
        EXPECT_GT(reached.bandits, 50);
        EXPECT_GT(reached.typed, 200);
    }
    std::printf("kills %d (%d inside a save, %d openings cut), reloads %d (%d refused, %d after typing, %d before the "
                "first save, %d times left waiting), ids answered %d, bandits %d, typed %d\n",
                reached.kills, reached.killsInsideASave, reached.openingsCut, reached.reloads, reached.reloadsRefused,
                reached.reloadsAfterTyping, reached.reloadsBeforeTheFirstSave, reached.timesLeftWaiting,
                reached.idsAnswered, reached.bandits, reached.typed);
}

}  // namespace journal_sequences

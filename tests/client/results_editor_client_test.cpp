// The workstation's results editor over the real server (in a process of its own): the
// editor's model with the workstation's profile over the server's 5K event, a second
// workstation changing the same event, imports, refused sorts and a lost server.

#include "client/core/client_race.h"
#include "client/core/remote_event.h"
#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "support/scripted_server_helpers.h"
#include "support/replace_imports.h"
#include "support/result_file_values.h"
#include "support/served_desks.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class WorkstationEditor : public qvtest::ServedDesks {
protected:
    void SetUp() override {
        saved_ = Settings;
        ui::HeadlessUi::instance().reset();
        ASSERT_NO_FATAL_FAILURE(openDesks());
    }
    void TearDown() override {
        model.reset();
        race.close();
        Settings = saved_;
        ui::HeadlessUi::instance().reset();
    }

    // The editor of the 5K as the workstation opens it; file dialogs answer `chosen`.
    ResultsEditorModel& open() {
        EditorCallbacks callbacks;
        callbacks.chooseFile = [this](EditorFileKind, bool, const std::string&) { return chosen; };
        model = std::make_unique<ResultsEditorModel>(*fiveK, 0, std::move(callbacks), workstationEditorProfile());
        EXPECT_TRUE(model->setup());
        model->setVisibleRows(30);
        model->clampCursor();
        return *model;
    }

    std::vector<std::string> bibsShown() {
        std::vector<std::string> bibs;
        for (const EditorRow& row : model->rows(0, 30, 80))
            if (row.bibText.find_first_not_of(' ') != std::string::npos) bibs.push_back(row.bibText);
        return bibs;
    }

    std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : ui::HeadlessUi::instance().boxes()) texts.push_back(box.text);
        return texts;
    }

    // A timing desk's read of a kind (ResultsStore::ReadKind) with its id, stored by the server.
    std::optional<protocol::StoredReadReply> deskRead(ResultsStore::ReadKind kind, int record, int time,
                                                      const std::string& id, TCPClient* desk = nullptr) {
        const std::optional<std::string> request = protocol::resultsRequest(
            "5K", protocol::results_op::kStoreRead,
            {std::to_string(static_cast<int>(kind)), std::to_string(record), std::to_string(time), id});
        return request ? resultsStoredRead(desk ? *desk : *other, *request) : std::nullopt;
    }
    // 5K's finishers and times as the other desk reads them.
    std::pair<std::vector<int>, std::vector<int>> fiveKHeld(RemoteEvent& event) {
        return {event.getFinsInNewlyAllocatedArray(0, event.getN_bibs()).value_or(std::vector<int>{}),
                event.getTimesInNewlyAllocatedArray(0, event.getN_times()).value_or(std::vector<int>{})};
    }
    // A third workstation over a link the test can cut, its editor on the 5K in a mode, on a
    // place, with Ctrl+Enter pressed there; null (after a failure) when it could not log on.
    struct CuttableDesk {
        explicit CuttableDesk(int port) : relay(port) {}
        qvtest::CuttableRelay relay;
        std::unique_ptr<TCPClient> link;
        std::unique_ptr<RemoteEvent> event;
        std::unique_ptr<ResultsEditorModel> editor;
    };
    std::unique_ptr<CuttableDesk> insertingDesk(EditorCommand mode, int place) {
        auto desk = std::make_unique<CuttableDesk>(server.port());
        desk->link = qvtest::plainLogOn(desk->relay.port());
        if (!desk->link->loggedOn()) return nullptr;
        desk->event = std::make_unique<RemoteEvent>(*desk->link, "5K");
        desk->editor = std::make_unique<ResultsEditorModel>(*desk->event, 0, EditorCallbacks{}, workstationEditorProfile());
        EXPECT_TRUE(desk->editor->setup());
        desk->editor->setVisibleRows(30);
        desk->editor->command(mode);
        desk->editor->typeLine("#" + std::to_string(place));
        desk->editor->command(EditorCommand::Insert);
        return desk;
    }

    std::unique_ptr<ResultsEditorModel> model;
    std::optional<std::string> chosen;
    ProgramSettings saved_;
};

TEST_F(WorkstationEditor, TypedEntriesAndAnotherDesksFinisherMeetOnTheServerAndF10SavesThem) {
    Settings.autoRefresh = true;
    ResultsEditorModel& m = open();
    // The server's finish order: records 1, 2 and 5 with three times.
    EXPECT_EQ(bibsShown(), (std::vector<std::string>{"  101", "  102", "  105"}));
    EXPECT_EQ(m.cursor(), 3) << "an editor opens at the row after the last finisher";

    // Bib 103 typed at the end reaches the server's finish order.
    m.typeLine("0103");
    EXPECT_EQ(otherFiveK->getN_bibs(), 4);
    EXPECT_EQ(otherFiveK->getFin(4), 3);
    EXPECT_FALSE(m.refreshTick()) << "the editor's own entry is no change by others";

    // Another desk adds a finisher; the next tick moves the cursor to the new end.
    ASSERT_EQ(otherFiveK->setFin(1), kResultsOk);
    EXPECT_TRUE(m.refreshTick());
    EXPECT_EQ(m.cursor(), 5);
    EXPECT_EQ(bibsShown().size(), 5u);

    // With a cell being edited nothing moves until it closes.
    m.command(EditorCommand::First);
    m.command(EditorCommand::Edit);
    ASSERT_TRUE(m.inPlaceEdit().open);
    ASSERT_EQ(otherFiveK->setFin(2), kResultsOk);
    EXPECT_FALSE(m.refreshTick());
    EXPECT_EQ(m.cursor(), 0);
    m.command(EditorCommand::Home);
    EXPECT_TRUE(m.refreshTick());
    EXPECT_EQ(m.cursor(), 6);

    // F10 has the server save this event's results.
    m.command(EditorCommand::Save);
    EXPECT_EQ(qvtest::resultFileValues(server / "5K.FN2", 2), (std::vector<int>{1, 2, 5, 3, 1, 2}));
}

TEST_F(WorkstationEditor, AReplaceImportOfAFileThatCannotBeOpenedChangesNothing) {
    struct Case {
        const char* name;
        EditorCommand command;
    };
    static const Case kCases[] = {
        {"numbers", EditorCommand::ImportNumbersReplace},
        {"times", EditorCommand::ImportTimesReplace},
        {"both", EditorCommand::ImportBothReplace},
    };
    ResultsEditorModel& m = open();
    chosen = (server.folder() / "missing.txt").string();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        m.command(c.command);
        EXPECT_EQ(otherFiveK->getN_bibs(), 3);
        EXPECT_EQ(otherFiveK->getN_times(), 3);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Problem opening file " + *chosen}));
    }
}

TEST_F(WorkstationEditor, AReplaceImportPutsEveryLineOnTheServerWithoutTheTimeWindow) {
    ResultsEditorModel& m = open();
    // Duplicates and times outside any window are kept on a workstation.
    const fs::path file = server.folder() / "both.txt";
    qvtest::writeFile(file, "105 0:20:00\r\n101 0:21:00\r\n105 0:22:00\r\nnonsense\r\n");
    chosen = file.string();
    m.command(EditorCommand::ImportBothReplace);
    EXPECT_EQ(otherFiveK->getN_bibs(), 3);
    ASSERT_EQ(otherFiveK->getN_times(), 3);
    EXPECT_EQ(otherFiveK->getFin(1), 5);
    EXPECT_EQ(otherFiveK->getFin(3), 5);
    EXPECT_EQ(otherFiveK->getTime(3), 132000);
}

TEST_F(WorkstationEditor, SortsAreRefusedAndAnUnknownNumberIsAddedOnTheServer) {
    ResultsEditorModel& m = open();
    m.command(EditorCommand::SortByTime);
    m.command(EditorCommand::SortByBib);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Sort by time can only be done from QVServer.",
                                                    "Sort by bib can only be done from QVServer."}));
    EXPECT_EQ(otherFiveK->getFin(1), 1);

    // "Not found added": the server adds the runner and the entry takes its record.
    Settings.notFoundAdded = true;
    Settings.popupForDuplicates = false;
    m.typeLine("777");
    const std::vector<std::string> records = qvtest::dataFileRecords(server / "RUN5K.DTA");
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[6].substr(0, 5), "  777");
    EXPECT_EQ(otherFiveK->getN_bibs(), 4);
    EXPECT_EQ(otherFiveK->getFin(4), 6);
}

// A line typed at a place names what the timer saw there: once another desk has moved that
// place, the server stores nothing and the timer is told and keeps the line; Enter again, with
// the place looked at anew, stores it there.
TEST_F(WorkstationEditor, ALineTypedAtAPlaceAnotherDeskMovedIsRefusedWithAWordAndKept) {
    Settings.autoRefresh = false;
    Settings.notFoundAdded = true;
    Settings.popupForDuplicates = false;
    ResultsEditorModel& m = open();
    m.typeLine("#2");
    m.rows(m.top(), 30, 80);  // place 2 shows 102
    ASSERT_EQ(m.cursor(), 1);
    ASSERT_FALSE(otherFiveK->insertFin(1, 3));
    ASSERT_EQ(otherFiveK->insertTime(1, 100), kResultsOk);
    ui::HeadlessUi::instance().reset();
    m.typeLine("777");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Place 2 has changed since it was shown (another desk or a read "
                                                    "changed it).\nNothing was stored: look at the place again and "
                                                    "press Enter to store the line."}));
    EXPECT_EQ(m.commandLineText(), "777");
    EXPECT_EQ(otherFiveK->getN_bibs(), 4);
    EXPECT_EQ(otherFiveK->getFin(2), 1);

    m.rows(m.top(), 30, 80);  // place 2 now shows 101
    m.command(EditorCommand::Return);
    EXPECT_EQ(m.commandLineText(), "");
    ASSERT_EQ(otherFiveK->getN_bibs(), 5);
    EXPECT_EQ(otherFiveK->getFinsInNewlyAllocatedArray(0, 5), (std::vector<int>{3, 6, 1, 2, 5}));
    EXPECT_EQ(m.cursor(), 2) << "on the row after the entry";
}

// The results requests in what a workstation sent.
size_t resultsRequests(const std::string& sent) {
    size_t n = 0;
    for (size_t at = sent.find("Results|"); at != std::string::npos; at = sent.find("Results|", at + 1)) ++n;
    return n;
}

TEST_F(WorkstationEditor, TheSetUpAndARefreshAskTheServerOnlyWhatTheyNeed) {
    Settings.autoRefresh = true;
    qvtest::Relay relay(server.port());
    const std::unique_ptr<TCPClient> relayed = qvtest::plainLogOn(relay.port());
    ASSERT_TRUE(relayed->loggedOn());
    RemoteEvent event(*relayed, "5K");
    ResultsEditorModel m(event, 0, EditorCallbacks{}, workstationEditorProfile());
    size_t before = resultsRequests(relay.sent());
    ASSERT_TRUE(m.setup());
    EXPECT_EQ(m.cursor(), 3);
    EXPECT_EQ(resultsRequests(relay.sent()) - before, 3u) << "the set-up: the counts and the time at the cursor";

    // Another desk stores a finisher: the refresh moves the cursor to it, from what it fetched.
    ASSERT_EQ(otherFiveK->setFin(2), kResultsOk);
    before = resultsRequests(relay.sent());
    EXPECT_TRUE(m.refreshTick());
    EXPECT_EQ(m.cursor(), 4);
    EXPECT_EQ(resultsRequests(relay.sent()) - before, 2u) << "the counts (no time at a cursor past the times)";
    before = resultsRequests(relay.sent());
    EXPECT_FALSE(m.refreshTick());
    EXPECT_EQ(resultsRequests(relay.sent()) - before, 2u) << "the counts";
}

TEST_F(WorkstationEditor, ALostServerEndsTheRefresh) {
    Settings.autoRefresh = true;
    ResultsEditorModel& m = open();
    server.kill();
    EXPECT_FALSE(m.refreshTick());
    EXPECT_TRUE(m.countsLost());
}

// F9 on the workstation after a save: the server reads 5K's files again and stores again the
// reads a timing desk sent since; the editor's status line says how many it kept, and "Load
// numbers" after it keeps them the same way.
TEST_F(WorkstationEditor, F9KeepsTheReadsATimingDeskSentSinceTheSaveAndSaysHowMany) {
    ResultsEditorModel& m = open();
    m.command(EditorCommand::Save);
    auto read = [&](int record, int time, const std::string& id) {
        const std::optional<std::string> request = protocol::resultsRequest(
            "5K", protocol::results_op::kStoreRead, {"0", std::to_string(record), std::to_string(time), id});
        return request ? resultsStoredRead(*other, *request) : std::nullopt;
    };
    // Runner 3 and the bandit record, after the three finishers of the files.
    EXPECT_EQ(read(3, 3700000, "desk-1"), (protocol::StoredReadReply{0, 0, 3, 3700000}));
    EXPECT_EQ(read(0, 3700100, "desk-2"), (protocol::StoredReadReply{0, 0, 0, 3700100}));
    const std::vector<int> finishers = {1, 2, 5, 3, 0};
    ASSERT_EQ(otherFiveK->getFinsInNewlyAllocatedArray(0, otherFiveK->getN_bibs()), finishers);
    const std::vector<int> times = *otherFiveK->getTimesInNewlyAllocatedArray(0, otherFiveK->getN_times());
    ASSERT_EQ(times.size(), 5u);

    struct Case {
        const char* name;
        EditorKeyPress key;
        EditorCommand command;
        const char* told;
    };
    const Case cases[] = {
        {"F9", {EditorKey::F9}, EditorCommand::LoadBothF9, "Reloaded the results of 5K"},
        {"Load numbers", {}, EditorCommand::LoadNumbers, "Reloaded the bib numbers of 5K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
        if (c.command == EditorCommand::LoadBothF9) m.key(c.key);
        else m.command(c.command);
        EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status),
                  std::string(c.told) + ": kept 2 reads stored since the files were written");
        EXPECT_EQ(otherFiveK->getFinsInNewlyAllocatedArray(0, otherFiveK->getN_bibs()), finishers);
        EXPECT_EQ(otherFiveK->getTimesInNewlyAllocatedArray(0, otherFiveK->getN_times()), times);
    }
    // The desk's reads sent again answer as stored and are not stored twice.
    EXPECT_EQ(read(3, 3700000, "desk-1"), (protocol::StoredReadReply{0, 0, 3, 3700000}));
    EXPECT_EQ(otherFiveK->getN_bibs(), 5);
}

// The workstation's F10 saves 5K alone; the server is then killed and started again from
// what is on its disk: the reads the files hold are not put back a second time (a bandit, a
// bib line's runner and his push-button time, chip reads among them), the reads after the save
// are, and each of the desk's reads sent again is answered by its id, stored once.
TEST_F(WorkstationEditor, F10ThenAKillOfTheServerPutsBackOnlyWhatTheFilesLack) {
    using Kind = ResultsStore::ReadKind;
    ResultsEditorModel& m = open();
    struct Read {
        Kind kind;
        int record, time;
        const char* id;
    };
    // The race's runners not placed yet are runner 3 and the bandit record (0).
    const std::vector<Read> beforeSave = {{Kind::Finish, 3, 3700000, "kill-1"},
                                          {Kind::Finish, 0, 3700100, "kill-2"},
                                          {Kind::RunnerOnly, 0, 0, "kill-3"},
                                          {Kind::TimeOnly, 0, 3700200, "kill-4"}};
    const std::vector<Read> afterSave = {{Kind::Finish, 0, 3700400, "kill-5"}, {Kind::TimeOnly, 0, 3700500, "kill-6"}};
    for (const Read& r : beforeSave) ASSERT_TRUE(deskRead(r.kind, r.record, r.time, r.id)) << r.id;
    m.command(EditorCommand::Save);
    for (const Read& r : afterSave) ASSERT_TRUE(deskRead(r.kind, r.record, r.time, r.id)) << r.id;
    const auto held = fiveKHeld(*otherFiveK);
    ASSERT_EQ(held.first, (std::vector<int>{1, 2, 5, 3, 0, 0, 0}));
    ASSERT_EQ(held.second.size(), 8u);

    model.reset();
    race.close();
    server.kill();
    ASSERT_TRUE(server.start());
    const std::unique_ptr<TCPClient> desk = qvtest::plainLogOn(server.port());
    ASSERT_TRUE(desk->loggedOn());
    RemoteEvent again(*desk, "5K");
    EXPECT_EQ(fiveKHeld(again), held);
    for (const auto* reads : {&beforeSave, &afterSave})
        for (const Read& r : *reads) EXPECT_TRUE(deskRead(r.kind, r.record, r.time, r.id, desk.get())) << r.id;
    EXPECT_EQ(fiveKHeld(again), held) << "a read sent again was stored again";
}

// Save times writes the times alone: the reads since the bib numbers were saved are in the
// times file only. F9 takes each list from its file and that list's halves of the reads since
// its own save: every place stays as it was, and the timer is told what was kept.
TEST_F(WorkstationEditor, F9AfterSaveTimesKeepsEveryPlaceAndSaysWhatItKept) {
    ResultsEditorModel& m = open();
    m.command(EditorCommand::Save);
    ASSERT_TRUE(deskRead(ResultsStore::ReadKind::Finish, 3, 3700000, "apart-1"));
    ASSERT_TRUE(deskRead(ResultsStore::ReadKind::Finish, 0, 3700100, "apart-2"));
    m.command(EditorCommand::SaveTimes);
    ASSERT_TRUE(deskRead(ResultsStore::ReadKind::Finish, 0, 3700200, "apart-3"));
    const auto held = fiveKHeld(*otherFiveK);
    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    m.key({EditorKey::F9});
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status),
              "Reloaded the results of 5K: kept 3 reads stored since the files were written");
    EXPECT_EQ(fiveKHeld(*otherFiveK), held);

    m.command(EditorCommand::SaveBoth);
    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    m.key({EditorKey::F9});
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status),
              "Reloaded the results of 5K: no read was stored since the files were written");
    EXPECT_EQ(fiveKHeld(*otherFiveK), held);
}

// Import Numbers > Replace (Alt+F9) and Import Times > Replace on the workstation over an event
// with a chip place: refused with the word Alt+F2 gives, naming the place, before the file is
// read, and the server's event is unchanged.
TEST_F(WorkstationEditor, AReplaceImportOfOneListOverAChipPlaceIsRefusedWithAWord) {
    const std::vector<int> fins = *otherFiveK->getFinsInNewlyAllocatedArray(0, 3);
    const std::vector<int> times = *otherFiveK->getTimesInNewlyAllocatedArray(0, 3);
    ASSERT_EQ(otherFiveK->setPlace(2, fins[1], times[1], kPlaceTogether), kResultsOk);
    ResultsEditorModel& m = open();
    const fs::path numbers = server.folder() / "numbers.txt", timesFile = server.folder() / "times.txt";
    qvtest::writeFile(numbers, "105\r\n999\r\n");
    qvtest::writeFile(timesFile, "0:20:00\r\n");
    for (const qvtest::ReplaceImport& c : qvtest::replaceImports()) {
        SCOPED_TRACE(c.name);
        chosen = (c.file == EditorFileKind::Numbers ? numbers : timesFile).string();
        ui::HeadlessUi::instance().reset();
        qvtest::runReplaceImport(m, c);
        const std::vector<std::string> boxes = boxTexts();
        ASSERT_EQ(boxes.size(), 1u) << "the file was read";
        EXPECT_NE(boxes[0].find("Place 2"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(c.refusal), std::string::npos) << boxes[0];
        EXPECT_EQ(otherFiveK->getFinsInNewlyAllocatedArray(0, otherFiveK->getN_bibs()), fins);
        EXPECT_EQ(otherFiveK->getTimesInNewlyAllocatedArray(0, otherFiveK->getN_times()), times);
        EXPECT_EQ(otherFiveK->placeFlags(2), static_cast<int>(kPlaceTogether));
    }
}

// A workstation whose link is cut while its insertion (Ctrl+Enter in F5) is open: the real
// server takes the placeholder out when the desk's session ends, and no save, while it was open
// or after, writes it (-1 in the .TM4, 65535 in the .FN2). Another desk's Esc is no Esc of this
// insertion. The server started again from the files keeps the chip place's mark.
TEST_F(WorkstationEditor, AnInsertionWhoseLinkIsCutIsTakenOutAndNeverWritten) {
    const std::vector<int> fins = *otherFiveK->getFinsInNewlyAllocatedArray(0, 3);
    const std::vector<int> times = *otherFiveK->getTimesInNewlyAllocatedArray(0, 3);
    ASSERT_EQ(otherFiveK->setPlace(3, fins[2], times[2], kPlaceTogether), kResultsOk);
    const std::unique_ptr<CuttableDesk> desk = insertingDesk(EditorCommand::ModeBoth, 2);
    ASSERT_TRUE(desk && desk->editor->inPlaceEdit().open);
    ASSERT_EQ(otherFiveK->getFin(2), -1) << "no placeholder at place 2";
    ASSERT_EQ(otherFiveK->getTime(2), -1);

    ResultsStore::EditorEdit esc;
    esc.kind = ResultsStore::EditKind::RemovePlaceholder;
    esc.place = 2;
    esc.halves = kPlaceRunners | kPlaceTimes;
    EXPECT_EQ(otherFiveK->editPlaces(esc).place, 0) << "another desk took out the insertion";
    EXPECT_EQ(otherFiveK->getFin(2), -1);

    const fs::path fn2 = server / "5K.FN2", tm4 = server / "5K.TM4";
    ASSERT_FALSE(otherFiveK->save());
    EXPECT_EQ(qvtest::resultFileValues(fn2, 2), fins) << "a save while the insertion was open";
    EXPECT_EQ(qvtest::resultFileValues(tm4, 4), times) << "a save while the insertion was open";

    desk->relay.cut();
    EXPECT_TRUE(qvtest::waitUntil([&] { return otherFiveK->getN_bibs() == 3; }, 20s))
        << "the placeholder stayed once the desk's link was cut";
    EXPECT_EQ(otherFiveK->getFinsInNewlyAllocatedArray(0, otherFiveK->getN_bibs()), fins);
    EXPECT_EQ(otherFiveK->getTimesInNewlyAllocatedArray(0, otherFiveK->getN_times()), times);
    ASSERT_FALSE(otherFiveK->save());
    EXPECT_EQ(qvtest::resultFileValues(fn2, 2), fins);
    EXPECT_EQ(qvtest::resultFileValues(tm4, 4), times);

    server.kill();
    ASSERT_TRUE(server.start());
    const std::unique_ptr<TCPClient> again = qvtest::plainLogOn(server.port());
    RemoteEvent reopened(*again, "5K");
    EXPECT_EQ(reopened.getFinsInNewlyAllocatedArray(0, reopened.getN_bibs()), fins);
    EXPECT_EQ(reopened.getTimesInNewlyAllocatedArray(0, reopened.getN_times()), times);
    EXPECT_EQ(reopened.placeFlags(3), static_cast<int>(kPlaceTogether)) << "the chip place lost its mark";
}

// Ctrl+Enter in F3 on a workstation among runners who wait for their push-button times (bib
// lines of records 1, 2, 3 and 5); push-button times come while its box is up, and the insertion ends
// with no number typed: its desk's link cut; a save with the box open, a time, then another
// desk's reload of the files; a save with the box open, a time, then the server killed and
// started again. Each runner keeps his own time, and the next time goes to the next runner.
TEST_F(WorkstationEditor, AnInsertionThatPushButtonTimesPassedEndsWithEveryRunnerOnHisOwnTime) {
    enum class End { LinkCut, SaveThenReload, SaveThenKill };
    const std::pair<const char*, End> ends[] = {
        {"the desk's link cut", End::LinkCut},
        {"a save, then another desk's reload", End::SaveThenReload},
        {"a save, then the server killed", End::SaveThenKill},
    };
    constexpr int kT = 3600000;
    int read = 0;
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(otherFiveK->setN_bibs(0, true));
        ASSERT_TRUE(otherFiveK->setN_times(0, true));
        auto push = [&](int n) {
            EXPECT_EQ(deskRead(ResultsStore::ReadKind::TimeOnly, 0, kT + n, "pass-" + std::to_string(++read)),
                      (protocol::StoredReadReply{0, 2, 0, kT + n}));
        };
        for (int r : {1, 2, 3, 5})
            ASSERT_TRUE(deskRead(ResultsStore::ReadKind::RunnerOnly, r, 0, "pass-" + std::to_string(++read)));
        std::unique_ptr<CuttableDesk> desk = insertingDesk(EditorCommand::ModeBibs, 2);
        ASSERT_TRUE(desk && desk->editor->inPlaceEdit().open);
        push(1);
        push(2);
        if (end != End::LinkCut) {
            ASSERT_FALSE(otherFiveK->save());
            EXPECT_EQ(qvtest::resultFileValues(server / "5K.FN2", 2), (std::vector<int>{1, 2, 3, 5}));
            EXPECT_EQ(qvtest::resultFileValues(server / "5K.TM4", 4), (std::vector<int>{kT + 1, kT + 2}));
        }
        push(3);
        if (end == End::LinkCut) {
            desk->relay.cut();
            EXPECT_TRUE(qvtest::waitUntil([&] { return otherFiveK->getN_bibs() == 4; }, 20s))
                << "the placeholder stayed once the desk's link was cut";
        } else if (end == End::SaveThenReload) {
            const std::optional<ReadsKept> kept = otherFiveK->reload(ResultsLoad::Both);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->kept, 1);
        } else {
            desk.reset();
            // The workstation's race goes first: the server's process starts as a fork of this one.
            model.reset();
            race.close();
            server.kill();
            ASSERT_TRUE(server.start());
            other = qvtest::plainLogOn(server.port());
            otherFiveK = std::make_unique<RemoteEvent>(*other, "5K");
        }
        EXPECT_EQ(fiveKHeld(*otherFiveK), (std::pair<std::vector<int>, std::vector<int>>{{1, 2, 3, 5},
                                                                                        {kT + 1, kT + 2, kT + 3}}));
        push(4);
        EXPECT_EQ(otherFiveK->getTime(4), kT + 4) << "the next time went elsewhere";
    }
}

// An insertion a workstation finished (a number typed into it) is over: when that workstation's
// link is cut with another insertion of its own open, the server takes out that one alone, and
// the insertion another desk has open stays.
TEST_F(WorkstationEditor, ACutLinkTakesOutOnlyTheInsertionItsDeskLeftOpen) {
    const std::vector<int> fins = *otherFiveK->getFinsInNewlyAllocatedArray(0, 3);
    // Number 103 typed into the insertion at place 2; the next one, at place 3, stays open.
    const std::unique_ptr<CuttableDesk> desk = insertingDesk(EditorCommand::ModeBibs, 2);
    ASSERT_TRUE(desk);
    desk->editor->setInPlaceText("103");
    desk->editor->command(EditorCommand::Return);
    ASSERT_EQ(desk->editor->pendingInsertion(), 3);
    ASSERT_EQ(otherFiveK->getFinsInNewlyAllocatedArray(0, 5), (std::vector<int>{fins[0], 3, -1, fins[1], fins[2]}));

    // The other desk's insertion at place 1.
    ResultsStore::EditorEdit insert;
    insert.kind = ResultsStore::EditKind::InsertPlaceholder;
    insert.place = 1;
    insert.halves = kPlaceRunners;
    insert.seenRecord = fins[0];
    insert.seenTime = otherFiveK->getTime(1);
    ASSERT_EQ(otherFiveK->editPlaces(insert).status, ResultsStore::EntryStatus::Ok);

    desk->relay.cut();
    EXPECT_TRUE(qvtest::waitUntil([&] { return otherFiveK->getN_bibs() == 5; }, 20s))
        << "the cut desk's open insertion stayed";
    EXPECT_EQ(otherFiveK->getFinsInNewlyAllocatedArray(0, otherFiveK->getN_bibs()),
              (std::vector<int>{-1, fins[0], 3, fins[1], fins[2]}));
}

}  // namespace

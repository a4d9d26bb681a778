// Opening and closing a race through the race session: the data file found, made or
// converted, the events and their results read, the rules loaded, the result files written
// at close and read back, and the order of the close.

#include "support/session_fixture_helpers.h"
#include "support/form_text.h"

#include "core/app_globals.h"
#include "core/dictionary.h"
#include "core/text_variables.h"
#include "core/main_loop.h"
#include "core/race_session_interface.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/delimited_import.h"
#include "racedb/entry_index.h"
#include "racedb/local_record_store.h"
#include "racedb/race_session_from_master.h"
#include "racedb/put_db.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"
#include "racedb/update_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <thread>

namespace {

using qvtest::fieldOf;
using qvtest::finishersOf;
using qvtest::SessionRace;
using qvtest::sessionRecord;
using qvtest::timesOf;

// Names in the order of the linked list, which is the order the tests expect from the events file.
// After a close the list is null and the result is empty.
std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    for (LocalEventResults* e = eventList; e; e = e->next()) names.push_back(e->name);
    return names;
}

std::vector<std::string> boxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : ui::HeadlessUi::instance().boxes()) texts.push_back(box.text);
    return texts;
}

TEST(SessionOpen, LoadsRecordsEventsResultsAndRules) {
    SessionRace race;
    ASSERT_TRUE(race.open());
    // Three counts that differ: the file has six slots, 0 to 5. The deleted slot 4 leaves five
    // competitors, and the bib index below has four entries because record 0, which is not a
    // runner, is left out as well.
    EXPECT_EQ(dbState().n_records, 6);
    EXPECT_EQ(dbState().n_competitors, 5);  // record 4 is deleted
    EXPECT_GE(dbState().dataFileHandle, 0);
    std::vector<int> bibs;
    ASSERT_EQ(LocalRecordStore().bibIndex(bibs), RecordStatus::Ok);
    EXPECT_EQ(bibs.size(), 4u);
    ASSERT_NE(resultsDatabase(), nullptr);
    EXPECT_EQ(resultsDatabase()->recordCount(), 6);

    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Start", "5K"}));
    // Finishers are record numbers, not bibs: 5 stands for the runner with bib 105. Each time
    // belongs to the finisher at the same position.
    EXPECT_EQ(finishersOf("5K"), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(timesOf("5K"), (std::vector<int>{180000, 190050, 201234}));
    EXPECT_GE(findResdefByName("Start")->getAllocatedMemorySize(), 16);

    EXPECT_EQ(Settings.raceName, "Spring 5K");
    EXPECT_EQ(Settings.dateFormat, 4);
    EXPECT_EQ(eeList()->size(), 2u);
    EXPECT_EQ(customVariables()->get("Race name").value_or(""), "Spring 5K");
    EXPECT_NE(race.master().rulesFileTime(), 0u);
    EXPECT_TRUE(race.master().databaseLoaded());
    EXPECT_TRUE(boxTexts().empty());
}

// A finisher in a result file whose record is deleted (4) or beyond the data file (99) reads
// as record 0.
TEST(SessionOpen, FinishersOfDeletedOrMissingRecordsReadAsRecordZero) {
    SessionRace race;
    // Record numbers are stored as two bytes, low byte first: 1, 4, 99 (0x63) and 5. The length of
    // 8 must be given, because the string would otherwise end at the first zero byte.
    race.write("5K.FN2", std::string("\x01\x00\x04\x00\x63\x00\x05\x00", 8));
    // Four times of four bytes each, to match the four finishers.
    race.write("5K.TM4", std::string(16, '\0'));
    ASSERT_TRUE(race.open());
    // The two unusable entries become 0 instead of being dropped. Removing them would shift 5 to
    // the second position and pair it with another runner's time.
    EXPECT_EQ(finishersOf("5K"), (std::vector<int>{1, 0, 0, 5}));
}

TEST(SessionOpen, OlderEventsFileWhenThereIsNoEventsXml) {
    SessionRace race;
    race.remove("Events.xml");
    // The older format has one event per line: the name, then its type or the event it refers to,
    // then options such as the two mats.
    race.write("EVENTS", "START STAR\r\n5K FINISH MAT 3 4\r\nPICK 5K SEL\r\n");
    ASSERT_TRUE(race.open());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"START", "5K", "PICK"}));
    EventResults* fiveK = findResdefByName("5K");
    EXPECT_EQ(fiveK->type, kEventFinish);
    EXPECT_EQ(fiveK->mat_1, 3);
    EXPECT_EQ(fiveK->mat_2, 4);
    EXPECT_EQ(fiveK->ordinal, 2);
    // PICK is third in the list but has ordinal 2, the ordinal of the 5K event named on its line.
    EXPECT_EQ(findResdefByName("PICK")->ordinal, 2);
    // The result files go by the name of the event, so they are found whichever events file named
    // it.
    EXPECT_EQ(finishersOf("5K"), (std::vector<int>{1, 2, 5}));
}

TEST(SessionOpen, WithoutEventFilesTheRaceHasOneEventTime) {
    SessionRace race;
    // With Events.xml gone neither kind of events file is there, and the race falls back to a
    // single event.
    race.remove("Events.xml");
    ASSERT_TRUE(race.open());
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"TIME"}));
}

TEST(SessionOpen, MissingDataFileIsMadeWithTheBanditRecord) {
    SessionRace race;
    race.remove("RUN5K.DTA");
    // The race is opened step by step here, so that the bandit number can be changed after the
    // settings are loaded and before openRace makes the data file with it.
    LoadSettings();
    Settings.banditNumber = "999";
    raceFolder = race.dir().folder();
    raceName = "RUN5K";
    // The form has to be read first: it defines the fields, and with them the length of the record
    // that openRace writes.
    race.master().buildDatabase(race.path("frm"));
    ASSERT_NO_THROW(race.master().openRace());

    std::string data = race.file("RUN5K.DTA");
    // Exactly one record, which takes slot 0. It holds the bandit number and no name, and the
    // record index at the end does not list it.
    ASSERT_EQ(data.size(), static_cast<size_t>(SessionRace::kRecordLength));
    EXPECT_EQ(data, sessionRecord("999", ""));
    EXPECT_EQ(dbState().n_records, 1);
    EXPECT_TRUE(buildRecordIndex(dbState().searchAreas).empty());
}

TEST(SessionOpen, FormWithLengthsNoRecordCanHoldIsRefusedAndLeavesNothingBehind) {
    // The lengths of Bib and Name as written into the form. The other fields of the usual form are
    // left out, so these two decide the outcome.
    struct Case {
        const char* name;
        int bibLength, nameLength;
        std::string bibText = "";  // a text raises a length, not the length of the keys
    };
    const Case cases[] = {
        {"negative length of a search field", -5, 20},
        {"negative length of a search field with a longer text", -5, 20, "12345678"},
        {"negative record length", 5, -100},
        {"field longer than a record", 5, 70000},
        {"fields together longer than a record", 30000, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRace race;
        // Kept so that the same race can be opened again after the refusal.
        const std::string good = race.file("RUN5K.frm");
        race.write("RUN5K.frm", qvtest::FormText()
                                    .entry("0", 2, 1, 3, "Bib")
                                    .entry("39", 2, 12, c.bibLength, c.bibText)
                                    .labelled(3, "Name", "15", c.nameLength, 12)
                                    .text());
        EXPECT_FALSE(race.open());
        ASSERT_FALSE(boxTexts().empty());
        EXPECT_NE(boxTexts().front().find("RUN5K.frm cannot be used"), std::string::npos) << boxTexts().front();
        // A refused form must not leave pointers to a half-built database, since other code
        // reaches the race through them.
        EXPECT_EQ(dbState().mainDatabase, nullptr);
        EXPECT_EQ(dbState().searchAreas, nullptr);
        EXPECT_EQ(race.master().database(), nullptr);

        // The race opens again once its form is sound.
        race.write("RUN5K.frm", good);
        ASSERT_TRUE(race.open());
        EXPECT_EQ(dbState().mainDatabase, race.master().database());
        EXPECT_EQ(dbState().n_competitors, 5);
    }
}

TEST(SessionOpen, CommaSeparatedFileIsConvertedOnce) {
    SessionRace race;
    race.remove("RUN5K.DTA");
    // Asks for proper case in Name only. Sex and Div are still stored in capitals, "m4099" as
    // "M4099".
    race.write("RUN5K.val.xml", "<fields>\n\t<field name=\"Name\">\n\t\t<case>proper</case>\n\t</field>\n</fields>\n");
    // The first line becomes record 0. In the second the quotes keep the comma inside the name,
    // and the third ends after the sex, so its remaining fields stay blank.
    const std::string cda = "0\r\n7,\"SMITH, JOHN\",m,1980-02-01,,m4099\r\n12345678,o'brien mary,f\r\n";
    race.write("RUN5K.CDA", cda);
    ASSERT_TRUE(race.open());

    EXPECT_EQ(dbState().n_records, 3);
    EXPECT_EQ(race.record(0), sessionRecord("0", ""));
    EXPECT_EQ(race.record(1), sessionRecord("7", "Smith, John", "M", "1980-02-01", "", "M4099"));
    // A value longer than its field is cut.
    EXPECT_EQ(fieldOf(race.record(2), "Bib"), "12345");
    EXPECT_EQ(fieldOf(race.record(2), "Name"), "O'Brien Mary");
    EXPECT_EQ(fieldOf(race.record(2), "Sex"), "F");
    EXPECT_EQ(race.file("RUN5K.CDA"), cda);

    // The data file now exists and is used as it is.
    race.close();
    // Different content, to show which file is read: a second conversion would give one record
    // instead of the three already in the data file.
    race.write("RUN5K.CDA", "99,OTHER\r\n");
    ASSERT_TRUE(race.open());
    EXPECT_EQ(dbState().n_records, 3);
}

TEST(SessionOpen, DataFileThatCannotBeMadeOrUsedFailsTheOpen) {
    struct Case {
        const char* name;
        bool dataFileIsFolder;
    };
    for (const Case& c : {Case{"unwritable folder", false}, Case{"data file not usable", true}}) {
        SCOPED_TRACE(c.name);
        SessionRace race;
        race.remove("RUN5K.DTA");
        // A folder with the name of the data file: the path exists but cannot be opened for
        // writing, not even by root.
        if (c.dataFileIsFolder) std::filesystem::create_directory(race.dir() / "RUN5K.DTA");
        // In the other case the race folder does not exist, so no data file can be made in it. The
        // form is still read from the real folder, which leaves openRace as the step that fails.
        raceFolder = c.dataFileIsFolder ? race.dir().folder() : race.dir().folder() + "missing/";
        raceName = "RUN5K";
        race.master().buildDatabase(race.path("frm"));
        EXPECT_THROW(race.master().openRace(), std::runtime_error);
        // Back to no race: nothing of it is left.
        EXPECT_FALSE(race.master().databaseLoaded());
        EXPECT_EQ(race.master().database(), nullptr);
        EXPECT_EQ(dbState().mainDatabase, nullptr);
        EXPECT_EQ(eventList, nullptr);
        EXPECT_EQ(resultsDatabase(), nullptr);
        ASSERT_FALSE(boxTexts().empty());
        EXPECT_NE(boxTexts().back().find("Is it read-only?"), std::string::npos);
    }
}

// Runs the step as a user without privileges, so file permissions count: in a child process
// that drops root first when this process is root. The step's result is the child's exit
// code; -1 when the child did not end within 60 s, -2 when it could not be started.
int asUnprivilegedUser(const std::function<int()>& step, const std::filesystem::path& folder) {
    // A process that is not root is already subject to file permissions, so the step runs here
    // without a child.
    if (::geteuid() != 0) return step();
    // The user must reach the folder and may write in it.
    for (std::filesystem::path p = folder; p.has_relative_path(); p = p.parent_path())
        std::filesystem::permissions(p, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    std::filesystem::permissions(folder, std::filesystem::perms::others_all, std::filesystem::perm_options::add);
    // The child works on a copy of this process, so whatever the step opens or changes in memory
    // is gone when it ends. Only files and the exit code remain for the parent.
    const pid_t child = ::fork();
    if (child < 0) return -2;
    // The child leaves through _exit, so it neither continues with the remaining tests nor runs
    // the parent's exit handlers. An exit code has eight bits, so a step should return 0 to 255
    // and avoid 100, which reports that root could not be dropped.
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(step());
    }
    int status = 0;
    if (!qvtest::waitForChild(child, status, std::chrono::seconds(60))) return -1;
    // A child ended by a signal gives 200 plus the signal's number, 211 for signal 11, so a crash
    // does not look like one of the step's own answers.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

TEST(SessionOpen, ADataFileThatCannotBeWrittenIsNeverReplaced) {
    SessionRace race;
    const std::string before = race.file("RUN5K.DTA");
    ASSERT_GT(before.size(), static_cast<size_t>(SessionRace::kRecordLength));
    // Read-only for everybody. Root could write to the file all the same, which is why the open
    // below runs as another user.
    std::filesystem::permissions(race.dir() / "RUN5K.DTA", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
    // 1: the open went through; 2: no question; 3: another question.
    const int result = asUnprivilegedUser(
        [&] {
            // The verdict is returned as a number because a failed expectation in a forked child
            // would not be recorded in the parent. 0 means that the open failed with exactly the
            // expected message.
            if (race.open()) return 1;
            if (boxTexts().empty()) return 2;
            return boxTexts().back() == "Cannot open database " + race.path("DTA") + ". Is it read-only?" ? 0 : 3;
        },
        race.dir().path());
    EXPECT_EQ(result, 0);
    // Compared in the parent after the attempt: being unable to write must not lead to a new,
    // empty data file in place of the old one.
    EXPECT_EQ(race.file("RUN5K.DTA"), before);
}

TEST(SessionClose, WritesResultFilesThatReadBackIdentical) {
    SessionRace race;
    race.open();
    Settings.saveAsciiBibs = true;
    EventResults* fiveK = findResdefByName("5K");
    EventResults* start = findResdefByName("Start");
    // Reads appended as a device would.
    fiveK->setFin(3);
    fiveK->setTime(215000);
    start->setFin(0);
    start->setTime(100);
    race.close();

    EXPECT_EQ(eventList, nullptr);
    // The text file lists bibs, not record numbers, right-justified to five characters in the
    // order of finish. The added record 3 appears last as 103, and record 0 in the Start event as
    // its bib 0.
    EXPECT_EQ(race.file("5K.FNA"), "  101\r\n  102\r\n  105\r\n  103\r\n");
    EXPECT_EQ(race.file("Start.FNA"), "    0\r\n");
    const std::string fn2 = race.file("5K.FN2");
    const std::string tm4 = race.file("5K.TM4");
    // Four finishers at two bytes each; the times take four bytes each, hence 16.
    EXPECT_EQ(fn2.size(), 8u);
    EXPECT_EQ(tm4.size(), 16u);

    // Opening again shows that the files hold everything: the finishers and times read before as
    // well as those appended.
    ASSERT_TRUE(race.open());
    EXPECT_EQ(finishersOf("5K"), (std::vector<int>{1, 2, 5, 3}));
    EXPECT_EQ(timesOf("5K"), (std::vector<int>{180000, 190050, 201234, 215000}));
    EXPECT_EQ(finishersOf("Start"), (std::vector<int>{0}));
    EXPECT_EQ(timesOf("Start"), (std::vector<int>{100}));
    // Nothing changed since: the files are written again byte for byte.
    race.close();
    EXPECT_EQ(race.file("5K.FN2"), fn2);
    EXPECT_EQ(race.file("5K.TM4"), tm4);
}

TEST(SessionClose, WithoutSaveAsciiBibsNoFnaIsWritten) {
    SessionRace race;
    race.open();
    Settings.saveAsciiBibs = false;
    findResdefByName("5K")->setFin(3);
    race.close();
    EXPECT_FALSE(std::filesystem::exists(race.dir() / "5K.FNA"));
    // The setting concerns the text file only. The binary file is still written, with the three
    // old finishers and the new one.
    EXPECT_EQ(race.file("5K.FN2").size(), 8u);
}

TEST(SessionClose, WorkersStopBeforeTheRaceIsFreed) {
    SessionRace race;
    race.open();
    // A worker that reads records and results as a client connection would.
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    // As for a client connection, the worker gets a RecordEngine of its own that refers to the
    // database of the main one. It therefore has to be freed before the race is.
    std::unique_ptr<RecordEngine> connection =
        std::make_unique<RecordEngine>(race.path("frm"), race.master().database());
    setFieldOffsets(connection.get(), race.master().database());
    std::thread worker([&] {
        while (!stop) {
            // Goes round records 1 to 5, the deleted 4 included.
            connection->ReadRec(1 + static_cast<int>(reads % 5));
            // The event is looked up anew on every pass, so the worker holds no pointer to it
            // between reads.
            if (EventResults* e = findResdefByName("5K")) e->getN_bibs();
            ++reads;
        }
    });
    std::vector<std::string> order;
    // While a stopper runs the race must still be complete, because its worker may be in the
    // middle of a read. The events, the database and the open data file are therefore checked here
    // and not after the close.
    race.master().addStopper("server", [&] {
        EXPECT_NE(eventList, nullptr);
        EXPECT_NE(dbState().mainDatabase, nullptr);
        EXPECT_GE(dbState().dataFileHandle, 0);
        // The order matters: without the flag join would wait forever, and the connection may only
        // go once the worker has stopped using it.
        stop = true;
        worker.join();
        connection.reset();
        order.push_back("server");
    });
    race.master().addStopper("devices", [&] { order.push_back("devices"); });
    // Makes sure the close meets a busy worker. It is an expectation and not an assertion, so
    // after a timeout the close still joins the thread; leaving the test with a joinable thread
    // would end the whole program.
    EXPECT_TRUE(qvtest::waitUntil([&] { return reads >= 100; }, std::chrono::seconds(20)))
        << "the worker did not read for 20 s";
    race.close();
    // Stoppers run in reverse order of registration: devices was added last and stops first.
    EXPECT_EQ(order, (std::vector<std::string>{"devices", "server"}));
    EXPECT_EQ(dbState().mainDatabase, nullptr);
    EXPECT_EQ(dbState().dataFileHandle, -1);
    EXPECT_EQ(eventList, nullptr);
    EXPECT_EQ(eeList()->size(), 0u);
    EXPECT_EQ(resultsDatabase(), nullptr);
    // With no race open there is nothing to reload, and the call must say so instead of touching
    // the freed race.
    EXPECT_FALSE(reloadRaceAfterImport());
}

TEST(SessionOpen, EventsGrowWithTheDatabase) {
    SessionRace race;
    race.open();
    EventResults* fiveK = findResdefByName("5K");
    const int before = fiveK->getAllocatedMemorySize();
    // Runners added by number, as unknown bibs from a device are.
    for (int i = 0; i < 40; ++i) {
        std::string bib = std::to_string(500 + i);
        ASSERT_GT(put_db(bib, ""), 0);
    }
    // The event was allocated for the records present at the open. The 40 new ones make 46, and
    // the same event object must have grown with them.
    EXPECT_GT(fiveK->getAllocatedMemorySize(), before);
    EXPECT_GT(fiveK->getAllocatedMemorySize(), dbState().n_records.load());
    // One runner may be read many times: with the three finishers from the file this makes 63
    // entries, more than there are records. 0 means that the read was stored.
    for (int r = 0; r < 60; ++r) ASSERT_EQ(fiveK->setFin(1), 0);
}

TEST(SessionOpen, ImportRebuildsEventsAndAppliesTheRules) {
    SessionRace race;
    race.open();
    race.write("import.csv", "Bib,Name,Sex,DOB\r\n301,ZOE KING,F,1950-01-01\r\n");
    importDelimitedFile(race.dir().folder() + "import.csv", false);
    // The imported runner is looked up by bib, so the test does not depend on the slot the import
    // chose. The search starts at 1 because record 0 is not a runner.
    int found = -1;
    for (int r = 1; r < dbState().n_records; ++r)
        if (fieldOf(race.record(r), "Bib") == "301") found = r;
    ASSERT_GT(found, 0);
    // Age and Div are not columns of the imported file. They come from the birth date and the sex
    // through the rules, 74 years falling into F4099.
    EXPECT_EQ(fieldOf(race.record(found), "Age"), "74");
    EXPECT_EQ(fieldOf(race.record(found), "Div"), "F4099");
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Start", "5K"}));
    // The events are set up again after the import, and the results must come through that
    // unchanged.
    EXPECT_EQ(finishersOf("5K"), (std::vector<int>{1, 2, 5}));
    // Records the rules do not change keep their stamp.
    EXPECT_EQ(fieldOf(race.record(3), "Modified"), "2020-01-01T00:00:00");
}

}  // namespace

namespace {

TEST(SessionInterface, TheMainWindowOpensAndClosesTheRaceThroughIt) {
    // Used for its folder and files only. The race itself is opened by the separate session below,
    // reached through the interface as the main window does.
    qvtest::SessionRace files;
    MasterRaceSession session;
    installRaceSession(&session);
    RaceSession& race = *raceSession();
    raceFolder = files.dir().folder();
    raceName = "RUN5K";
    // A form that does not exist is reported by an exception, and the same session can build from
    // the right form afterwards.
    EXPECT_THROW(race.buildDatabase(files.dir().folder() + "NONE.frm"), std::exception);
    race.buildDatabase(files.path("frm"));
    EXPECT_TRUE(race.hasFields());
    EXPECT_EQ(race.formRows(), 24);
    EXPECT_EQ(race.formColumns(), 80);
    race.openRace();
    race.startRace();
    EXPECT_TRUE(race.databaseLoaded());
    EXPECT_TRUE(race.markMappedField("Div"));
    EXPECT_FALSE(race.markMappedField("Nothing"));
    // Gives the automatic run list something to lose, so that the checks after clearMemory show it
    // was emptied.
    autoRunList.addFile("awards.lst");
    autoRunList.setSeconds(60);
    findResdefByName("5K")->setFin(3);
    race.clearMemory();
    EXPECT_FALSE(race.databaseLoaded());
    EXPECT_EQ(autoRunList.seconds(), 0);
    EXPECT_TRUE(autoRunList.files().empty());
    // clearMemory writes the results as a close does: three finishers from the file and the one
    // just added, at two bytes each.
    EXPECT_EQ(files.file("5K.FN2").size(), 8u);
    // The installed pointer refers to a local object, so it is taken back before that object goes
    // out of scope.
    installRaceSession(nullptr);
}

}  // namespace

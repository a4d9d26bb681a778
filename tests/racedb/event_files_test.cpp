/*
 * Checks that event definitions and results survive the way between the race folder and eventList.
 * get_events takes the events from Events.xml, falls back to the older EVENTS file when that gives
 * none, and makes one event named TIME when neither does; EventsTableRead and EventsTableWrite
 * deal with Events.xml alone. Damaged or excessive input is skipped, cut or reported in message
 * boxes, whose texts the tests compare. Results depend on the order of calls: get_events, then
 * get_space, then grow_space if the database grows, and at last free_events, after which the list
 * is empty and changed results are on disk.
 */
#include "racedb/event_definitions.h"
#include "racedb/events_file.h"
#include "racedb/events_xml.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"
#include "results_test_race.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::appendResults;
using qvtest::finishOrder;
using qvtest::readFile;
using qvtest::writeFile;

class EventFiles : public qvtest::OpenRaceTest {
protected:
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (LocalEventResults* e = eventList; e; e = e->next()) out.push_back(e->name);
        return out;
    }
    // Adds just the outer element, so the body must bring its own line ends: the reader is tested
    // on a file laid out line by line.
    void writeEventsXml(const std::string& body) {
        writeFile(dir / "Events.xml", "<events>\r\n" + body + "</events>\r\n");
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (auto& b : boxes()) out.push_back(b.text);
        return out;
    }
};

TEST_F(EventFiles, EventsXmlGivesTheDefinitions) {
    db.addRecords(20);
    qvtest::copyFixture("events/xml", dir.path());
    get_events();
    ASSERT_EQ(names(), (std::vector<std::string>{"Start", "Spill5K", "Select"}));
    LocalEventResults* start = eventList;
    LocalEventResults* spill = start->next();
    LocalEventResults* sel = spill->next();

    EXPECT_EQ(start->type, kEventStart);
    EXPECT_EQ(start->distance_type, kKilometers);
    EXPECT_EQ(start->mat_1, 1);
    // Hundredths of a second from midnight: 2700000 is 27000 seconds, or 7:30:00. The INT_MAX
    // below means that no end time is set.
    EXPECT_EQ(start->time_1, 2700000);
    EXPECT_EQ(start->time_2, INT_MAX);
    EXPECT_TRUE(start->numberDefault());

    EXPECT_TRUE(spill->laps);
    EXPECT_EQ(spill->type, kEventFinish);
    EXPECT_EQ(spill->distance, 5);
    EXPECT_EQ(spill->lap_difference, 30);
    EXPECT_FALSE(spill->numberDefault());
    EXPECT_GE(spill->getAllocatedMemorySize(), 500);
    EXPECT_EQ(spill->pre_event, start);  // the name is matched without case
    // The name is held only until it is turned into a link; once pre_event points to Start, it is
    // cleared.
    EXPECT_TRUE(spill->preEventName.empty());
    EXPECT_TRUE(spill->pre_event_none);
    EXPECT_FALSE(spill->pre_event_earlier);
    EXPECT_TRUE(spill->pre_event_later);
    EXPECT_EQ(spill->box, 'C');
    EXPECT_EQ(spill->mat_1, 3);
    EXPECT_EQ(spill->mat_2, 3);
    EXPECT_EQ(spill->groupid, 12);
    EXPECT_EQ(spill->time_1, 3240000);
    EXPECT_EQ(spill->time_2, 4140000);
    EXPECT_EQ(spill->ear, 2);

    EXPECT_TRUE(sel->select);
    EXPECT_EQ(sel->distance_type, kMiles);
    EXPECT_EQ(sel->round, 2);
    EXPECT_EQ(sel->mat_1, 3);
    EXPECT_EQ(sel->mat_2, 7);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(EventFiles, WrittenEventsReadBackTheSame) {
    EventResults* a = addEvent("Spill5K");
    a->box = ' ';
    a->mat_1 = 3;
    // Two different mats and a blank box: the mats are then written as their own lines, mat_1 and
    // mat_2.
    a->mat_2 = 7;
    a->time_1 = 3240000;
    // Zero is a real time, midnight, and must be written. The time_2 of the second event is left
    // unset and gives no line at all.
    a->time_2 = 0;
    EventResults* b = addEvent("M&F<\"quoted\">");
    b->box = 'C';
    // With a box letter set, the mats are not written. On reading, C, the third letter, gives mat
    // 3, so this 9 does not come back.
    b->mat_1 = b->mat_2 = 9;
    b->AllocateNewMemorySize(500);
    // The number line depends on this flag: the first event keeps the default capacity and so gets
    // no number, while this one gets number="500".
    b->setFlag(kNumberDefault, false);
    b->pre_event = a;
    b->pre_event_earlier = 1;
    b->select = 1;
    b->type = kEventSplit;
    b->distance_type = kMiles;
    b->distance = 26;
    b->round = 3;
    b->lap_difference = 15;
    b->groupid = 4;
    b->ear = 8;
    // Five minutes before midnight of the day: 300 seconds are 30000 hundredths. The sign is
    // written ahead of the padded hour, as "- 0:05:00.00", and has to be read back from there.
    b->time_1 = -30000;
    ASSERT_TRUE(EventsTableWrite());

    const std::string text = readFile(dir / "Events.xml");
    EXPECT_EQ(text,
              "<events>\r\n"
              "  <event\r\n"
              "    name=\"Spill5K\"\r\n"
              "    laps=\"1\"\r\n"
              "    distance_type=\"meters\"\r\n"
              "    >\r\n"
              "\t<mat_1>3</mat_1>\r\n"
              "\t<mat_2>7</mat_2>\r\n"
              "\t<time_1> 9:00:00.00</time_1>\r\n"
              "\t<time_2> 0:00:00.00</time_2>\r\n"
              "  </event>\r\n"
              "  <event\r\n"
              "    name=\"M&amp;F&lt;&quot;quoted&quot;&gt;\"\r\n"
              "    select=\"1\"\r\n"
              "    type=\"split\"\r\n"
              "    distance_type=\"miles\"\r\n"
              "    distance=\"26\"\r\n"
              "    round=\"3\"\r\n"
              "    number=\"500\"\r\n"
              "    lap_difference=\"15\"\r\n"
              "    pre_event=\"Spill5K\"\r\n"
              "    pre_event_earlier\r\n"
              "    >\r\n"
              "\t<groupid>4</groupid>\r\n"
              "\t<box>C</box>\r\n"
              "\t<time_1>- 0:05:00.00</time_1>\r\n"
              "\t<ear>8</ear>\r\n"
              "  </event>\r\n"
              "</events>\r\n");

    ASSERT_TRUE(EventsTableRead());
    ASSERT_EQ(names(), (std::vector<std::string>{"Spill5K", "M&F<\"quoted\">"}));
    LocalEventResults* ra = eventList;
    EventResults* rb = ra->next();
    EXPECT_TRUE(ra->laps);  // a name beginning "spill" is always a laps event
    EXPECT_EQ(ra->mat_1, 3);
    EXPECT_EQ(ra->mat_2, 7);
    EXPECT_EQ(ra->time_1, 3240000);
    EXPECT_EQ(ra->time_2, 0);
    EXPECT_EQ(rb->box, 'C');
    EXPECT_EQ(rb->mat_1, 3);
    // The file holds the pre-event by name, so the link must lead to the newly read Spill5K and
    // not to the old object.
    EXPECT_EQ(rb->pre_event, ra);
    EXPECT_EQ(rb->time_1, -30000);
    EXPECT_EQ(rb->getAllocatedMemorySize(), 500);
    // Writing what was read gives the same file.
    ASSERT_TRUE(EventsTableWrite());
    EXPECT_EQ(readFile(dir / "Events.xml"), text);
}

// A file-size limit makes the write fail part way, as a full disk would.
class FileSizeLimit {
public:
    // The limit holds for the whole process and every file it writes to, so an instance should
    // live no longer than the one write it is meant to break.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write call fails with an error that the code under test can handle.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user can
        // raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the signal handler is put back; the other way round there would
    // be a moment in which a long write could end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
};

TEST_F(EventFiles, AnEventsXmlWriteThatFailsPartWayLeavesTheOldFile) {
    addEvent("Old");
    ASSERT_TRUE(EventsTableWrite());
    const std::string old = readFile(dir / "Events.xml");
    free_events();
    // Taken before the failing write, to show afterwards that nothing was added to or lost from
    // the folder.
    const std::set<std::string> files = folderEntries();
    for (int i = 0; i < 200; ++i) addEvent("Event number " + std::to_string(i));
    {
        // The limit lies 100 bytes above the size of the old file, and 200 events need far more
        // than that, so writing begins normally and breaks off midway. The block ends the limit
        // before the rest of the test.
        FileSizeLimit limit(old.size() + 100);
        EXPECT_FALSE(EventsTableWrite());
    }
    EXPECT_EQ(readFile(dir / "Events.xml"), old);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Can't open file " + dir.folder() + "Events.xml"}));
    EXPECT_EQ(folderEntries(), files) << "a temporary file stayed";

    // The failed write left the 200 events in memory, so the same list can be written once the
    // limit is gone.
    ASSERT_TRUE(EventsTableWrite());
    EXPECT_NE(readFile(dir / "Events.xml").find("Event number 199"), std::string::npos);
}

TEST_F(EventFiles, DamagedEventsXmlLinesAreSkippedOrReported) {
    // Event A carries one damaged line after another between good ones: an empty pre-event, an
    // unknown unit, a value without quotes and a mat that is no number. Each must cost its own
    // value and nothing more.
    writeEventsXml(
        "    distance=\"9\"\r\n"  // before the first event: ignored
        "  <event\r\n"
        "    name=\"A\"\r\n"
        "    select=\"0\"\r\n"
        "    pre_event=\r\n"
        "    distance_type=\"leagues\"\r\n"
        "    round=5\r\n"
        "    >\r\n"
        "\t<mat_1>x</mat_1>\r\n"
        "\t<ear>4</ear>\r\n"
        "  </event>\r\n"
        "  <event\r\n"
        "    name=\"../B\"\r\n"
        "    distance=\"7\"\r\n"
        "    >\r\n"
        "\t<ear>9</ear>\r\n"
        "  </event>\r\n"
        "  <event\r\n"
        "    name=\"a b\"\r\n"
        "    >\r\n"
        "  </event>\r\n");
    ASSERT_TRUE(EventsTableRead());
    // The two bad names are treated differently: the one with a path is refused along with its
    // lines, while the one with a blank is reported but kept.
    ASSERT_EQ(names(), (std::vector<std::string>{"A", "a b"}));
    LocalEventResults* a = eventList;
    EXPECT_FALSE(a->select);
    EXPECT_EQ(a->distance, 0);  // neither the line before the event nor the refused event's lines
    EXPECT_EQ(a->distance_type, kMeters);
    EXPECT_EQ(a->round, 0);
    EXPECT_EQ(a->mat_1, 0);
    // The line after the damaged mat is still read, and the ear of 9 from the refused event does
    // not overwrite A's 4.
    EXPECT_EQ(a->ear, 4);
    std::vector<std::string> texts = boxTexts();
    ASSERT_EQ(texts.size(), 3u);
    // rfind with position 0 tests whether the text begins with this string; what follows "Please
    // contact " is left out of the comparison.
    EXPECT_EQ(texts[0].rfind("The 'Events.xml' is corrupted. The event 'A' must have a valid pre-event.\n"
                             "Please remove the empty pre_event= line or edit via Quoravel.\nPlease contact ",
                             0),
              0u);
    EXPECT_EQ(texts[1], "An event name cannot hold a path: ../B");
    EXPECT_EQ(texts[2], "An event name cannot contain a space: a b");
}

TEST_F(EventFiles, DuplicateNamesAreReportedAndStopThePreEventCheck) {
    writeEventsXml(
        "  <event\r\n    name=\"Finish\"\r\n    >\r\n  </event>\r\n"
        "  <event\r\n    name=\"FINISH\"\r\n    pre_event=\"Finish\"\r\n    >\r\n  </event>\r\n"
        "  <event\r\n    name=\"Last\"\r\n    pre_event=\"Finish\"\r\n    >\r\n  </event>\r\n");
    ASSERT_TRUE(EventsTableRead());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Two events have the same name: Finish"}));
    // Finding the duplicate stops the step that turns names into links. FINISH therefore has no
    // pre-event, and Last still holds the name as text, although an event called Finish exists.
    EXPECT_EQ(eventList->next()->pre_event, nullptr);
    EXPECT_EQ(eventList->next()->next()->preEventName, "Finish");
}

TEST_F(EventFiles, OlderEventsFileIsReadWhenEventsXmlHoldsNoEvent) {
    db.addRecords(40);
    Settings.championChipAutoLoad = true;
    // The file exists and is well formed but holds no event; that alone must send get_events on to
    // the older file.
    writeEventsXml("");
    qvtest::copyFixture("events/older", dir.path());
    get_events();
    ASSERT_EQ(names(), (std::vector<std::string>{"5K", "10K", "SEL1", "Half"}));
    LocalEventResults* fiveK = eventList;
    LocalEventResults* tenK = fiveK->next();
    LocalEventResults* sel = tenK->next();
    LocalEventResults* half = sel->next();

    EXPECT_EQ(fiveK->type, kEventFinish);
    EXPECT_EQ(fiveK->mat_1, 3);
    EXPECT_EQ(fiveK->mat_2, 3);
    // An event without a number of its own gets a place for each database record and 10 to spare.
    EXPECT_EQ(fiveK->getAllocatedMemorySize(), db.recordCount() + 10);
    ASSERT_TRUE(fiveK->chipFiles);
    EXPECT_EQ(fiveK->chipFiles->text, "first.txt");
    ASSERT_TRUE(fiveK->chipFiles->next);
    EXPECT_EQ(fiveK->chipFiles->next->text, "second.txt");
    EXPECT_FALSE(fiveK->chipFiles->next->next);
    EXPECT_TRUE(fiveK->chipAutoLoad);

    EXPECT_EQ(tenK->mat_1, 3);
    EXPECT_EQ(tenK->mat_2, 3);
    EXPECT_TRUE(tenK->laps);
    EXPECT_FALSE(tenK->chipFiles);

    EXPECT_TRUE(sel->select);
    EXPECT_EQ(sel->mat_1, 3);
    EXPECT_EQ(sel->mat_2, 4);

    EXPECT_EQ(half->type, kEventStart);
    EXPECT_EQ(half->ear, 4);
    EXPECT_EQ(half->groupid, 7);
    EXPECT_EQ(half->time_1, 3240000);
    EXPECT_EQ(half->time_2, INT_MAX);
    EXPECT_FALSE(half->numberDefault());

    EXPECT_EQ(fiveK->ordinal, 1);
    EXPECT_EQ(tenK->ordinal, 2);
    // A select event takes no ordinal of its own but shares that of the event before it, so Half
    // goes on with 3 and not 4.
    EXPECT_EQ(sel->ordinal, 2);
    EXPECT_EQ(half->ordinal, 3);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(EventFiles, OlderEventsFileCases) {
    // In the case of the same names both A and B occur twice, yet one warning appears, for A, and
    // all four events stay. Names are compared with case here, unlike in Events.xml, so A and a
    // count as different.
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        std::vector<std::string> names;
        std::vector<std::string> warnings;
    } cases[] = {
        {"no events file", nullptr, {"TIME"}, {}},
        {"a file without event lines", "   \r\n\r\n", {"TIME"}, {}},
        {"same names", "A\r\nB\r\nA FIN\r\nB\r\n", {"A", "B", "A", "B"}, {"Two events have the same name: A"}},
        {"names differing in case are not the same here", "A\r\na\r\n", {"A", "a"}, {}},
        {"a name that makes a path", "../x FIN\r\nB\r\n", {"B"}, {"An event name cannot hold a path: ../x"}},
    };
    for (const Case& c : cases) {
        // The file of the previous round has to go, or the case without a file would read it.
        fs::remove(dir / "EVENTS");
        if (c.file) writeFile(dir / "EVENTS", c.file);
        ui::HeadlessUi::instance().reset();
        get_events();
        EXPECT_EQ(names(), c.names) << c.name;
        EXPECT_EQ(boxTexts(), c.warnings) << c.name;
        EXPECT_GT(eventList->getAllocatedMemorySize(), 0) << c.name;
    }
}

TEST_F(EventFiles, NumbersBeyondWhatAnEventCanHoldAreCutWithAWarning) {
    struct Case {
        const char* name;
        const char* eventsXml;  // else the older file
        const char* eventsFile;
        int capacity;
        bool warned;
    };
    // kMaxEventNumber is 1000000, as the written file shows below. Exactly that number passes
    // without a warning and 5000000 is cut to it. A number too long for an integer must also end
    // at the bound and not wrap round to some other value.
    const Case cases[] = {
        {"Events.xml", "    name=\"5K\"\r\n    number=\"5000000\"\r\n", nullptr, kMaxEventNumber, true},
        {"Events.xml, beyond any integer", "    name=\"5K\"\r\n    number=\"99999999999999\"\r\n", nullptr,
         kMaxEventNumber, true},
        {"Events.xml, within the bound", "    name=\"5K\"\r\n    number=\"1000000\"\r\n", nullptr, kMaxEventNumber,
         false},
        {"older file", nullptr, "5K 5000000 FIN\r\n", kMaxEventNumber, true},
        {"older file, beyond any integer", nullptr, "5K 99999999999 FIN\r\n", kMaxEventNumber, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed, since an Events.xml left from an earlier round would be read in
        // place of the older file.
        fs::remove(dir / "Events.xml");
        fs::remove(dir / "EVENTS");
        if (c.eventsXml) writeEventsXml(std::string("<event\r\n") + c.eventsXml + "    >\r\n</event>\r\n");
        if (c.eventsFile) writeFile(dir / "EVENTS", c.eventsFile);
        ui::HeadlessUi::instance().reset();
        get_events();
        ASSERT_EQ(names(), (std::vector<std::string>{"5K"}));
        EXPECT_EQ(eventList->getAllocatedMemorySize(), c.capacity);
        EXPECT_FALSE(eventList->numberDefault());
        EXPECT_EQ(boxTexts().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(boxTexts().front().find("more than an event can hold"), std::string::npos);
        }
        ASSERT_TRUE(EventsTableWrite());
        // The file gets the number after the cut, so reading it again would raise no warning.
        EXPECT_NE(readFile(dir / "Events.xml").find("number=\"1000000\""), std::string::npos);
    }
}

TEST_F(EventFiles, RaceOpenReadsResultsAndRaceCloseWritesThem) {
    db.addRecords(10);
    // This setting is what makes the readable 5K.FNA appear beside the binary file when the race
    // closes.
    Settings.saveAsciiBibs = true;
    writeFile(dir / "EVENTS", "5K\r\n10K\r\n");
    // Bibs are stored in two bytes, low byte first, so these four bytes are 3 and 4. The length is
    // given because the text holds zero bytes, at the first of which a plain literal would end.
    writeFile(dir / "5K.FN2", std::string("\x03\x00\x04\x00", 4));
    // A time takes four bytes, so this file holds a single time although there are two bibs.
    writeFile(dir / "5K.TM4", std::string("\x10\x00\x00\x00", 4));
    get_events();
    get_space();
    EventResults* fiveK = findResdefByName("5k");
    ASSERT_TRUE(fiveK);
    EXPECT_EQ(finishOrder(*fiveK), (std::vector<int>{3, 4}));
    EXPECT_EQ(fiveK->getN_times(), 1);
    // Loading must not count as a change, or closing the race would rewrite files that nobody
    // touched.
    EXPECT_EQ(fiveK->changed, 0u);

    // The database grows past the capacity: the arrays follow as the records are written.
    const int capacity = fiveK->getAllocatedMemorySize();
    db.addRecords(15);
    // The capacity left 10 spare places and 15 records came on top. The assertion makes sure that
    // grow_space really has something to do.
    ASSERT_GT(db.recordCount(), capacity);
    grow_space();
    EXPECT_GT(fiveK->getAllocatedMemorySize(), db.recordCount());

    fiveK->setFin(5);
    fiveK->setTime(99);
    free_events();
    EXPECT_EQ(eventList, nullptr);
    // Bib 5 follows the two that were loaded, so the results also survived the growth of the
    // arrays.
    EXPECT_EQ(readFile(dir / "5K.FN2"), std::string("\x03\x00\x04\x00\x05\x00", 6));
    EXPECT_EQ(readFile(dir / "5K.FNA"), "    3\r\n    4\r\n    5\r\n");
    EXPECT_FALSE(fs::exists(dir / "10K.FN2"));  // nothing changed there
}

TEST_F(EventFiles, ChipFileListsReadBackAsWritten) {
    EventResults* e = addEvent("5K");
    LineListPtr list;
    appendLine(list, "one.txt");
    appendLine(list, "/data/two.txt");
    e->chipFiles = std::shared_ptr<LineList>(std::move(list));
    saveEventChipFiles(*e);
    EXPECT_EQ(readFile(dir / "5K.INI"), "ChipFile=one.txt\r\nChipFile=/data/two.txt\r\n");
    // The lower-case name must still find 5K.INI, on a file system that tells the two spellings
    // apart as well.
    LocalEventResults back("5k");
    readEventChipFiles(back);
    ASSERT_TRUE(back.chipFiles);
    EXPECT_EQ(back.chipFiles->text, "one.txt");
    EXPECT_EQ(back.chipFiles->next->text, "/data/two.txt");
    // The file lists chip files but says nothing of auto-load, so the flag stays off.
    EXPECT_FALSE(back.chipAutoLoad);
}

}  // namespace

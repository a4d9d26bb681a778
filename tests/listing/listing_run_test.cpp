// Listing runs over the fixture race: merging events, age grading, division places and unique
// counts, runs that share nothing but the race, the start-up run, a host:port destination and
// a simulated race.

#include "core/race_paths.h"
#include "listing/listing_run.h"
#include "listing/run_listing_file.h"
#include "listing_race_helpers.h"
#include "racedb/data_file.h"
#include "racedb/form_file.h"
#include "racedb/database_state.h"
#include "racedb/results_store.h"
#include "racedb/search_area.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace qvtest {
namespace {

// Record numbers in order of finish. Places count from 1, so slot 0 of the snapshot is dropped.
std::vector<int> finishOrder(EventResults& e) {
    EventSnapshot s = snapshotEvent(e);
    return std::vector<int>(s.fin.begin() + 1, s.fin.end());
}
// Times by place, in hundredths of a second: 18:05.30 is 1085.30 seconds, held as 108530.
std::vector<int> times(EventResults& e) {
    EventSnapshot s = snapshotEvent(e);
    return std::vector<int>(s.tim.begin() + 1, s.tim.end());
}

// The order of the EVENT lines matters: the 10K comes last and so receives the merged results.
const std::string kMerge = line("MERGE EVENTS") + line("EVENT", "5K") + line("EVENT", "10K");

// Records 1 and 2 are in both events, with 10K times of 229000 and 234050, so their faster 5K
// times of 112000 and 108530 are the ones expected. Record 7, third in the 10K beforehand, is not
// in the merged order.
TEST(MergeEvents, BestTimeOfEachRunnerGoesToTheLastEventColumn) {
    ListingRace race;
    RecordingHost host;
    race.runWith(host, "MERGE.lst", kMerge);
    EventResults* tenK = findResdefByName("10K");
    ASSERT_NE(tenK, nullptr);
    EXPECT_EQ(finishOrder(*tenK), (std::vector<int>{2, 1, 5, 8, 4, 6}));
    EXPECT_EQ(times(*tenK), (std::vector<int>{108530, 112000, 115245, 120199, 133500, 155901}));
    // The mask checks that both flags are set and lets other change flags pass.
    EXPECT_EQ(tenK->changed & (kFinishOrderChanged | kTimesChanged), kFinishOrderChanged | kTimesChanged);
    // The one question is about the runner who appears twice in the 5K, in places 2 and 4; the
    // default answer of true lets the merge go on.
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0],
              "confirm:The runner with bib number:   101 in place 4 in event 5K\nhas already finished in place 2 in "
              "event 5K.");
}

// Answering false at the duplicate must leave the 10K's three finishers, their times and its
// change flags untouched, so a stopped merge cannot leave a half-filled event behind.
TEST(MergeEvents, StoppedMergeLeavesTheDestinationAsItWas) {
    ListingRace race;
    RecordingHost host;
    host.confirmAnswer = false;  // Cancel at the duplicate finisher
    race.runWith(host, "MERGE.lst", kMerge);
    EventResults* tenK = findResdefByName("10K");
    EXPECT_EQ(finishOrder(*tenK), (std::vector<int>{1, 2, 7}));
    EXPECT_EQ(times(*tenK), (std::vector<int>{229000, 234050, 249000}));
    EXPECT_EQ(tenK->changed, 0u);
}

// Overwrites a record's key in the search area in memory, under the write lock; the stored record
// keeps its value. Keys have a fixed width and no terminator, so "120" is padded with blanks, or
// cut, to searchLength before the copy.
void setKey(SearchArea* area, int record, const std::string& text) {
    auto lock = dbState().writeLock();
    std::string key = text;
    key.resize(static_cast<size_t>(area->searchLength), ' ');
    std::memcpy(area->key(record), key.data(), key.size());
}

// The factor file starts with one standard time per sex, followed by lines of sex, age and factor.
// The same listing is run twice, first with ages the table covers and then with record 5 at age
// 120, which must end the run with a message.
TEST(AgeGrading, GradesTimesAndStopsAtAnAgeOutsideTheTable) {
    ListingRace race;
    writeFile(race.path("grade.txt"), "M 1:00:00.0\nF 1:10:00.0\nM 44 0.9\nF 33 0.95\n");
    std::string listing =
        line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("AGE GRADED", "grade.txt") + line("FIELD", "Name");
    RecordingHost host;
    std::string output = race.runWith(host, "AG.lst", listing);
    // 18:40.00 at factor 0.9 is 16:48; 18:05.30 is graded from 18:06: at 0.95 17:11.70, which is
    // above 12 minutes and so rounded to the second.
    EXPECT_NE(output.find("  16:48 SMITH JOHN"), std::string::npos) << output;
    EXPECT_NE(output.find("  17:12 JONES MARY"), std::string::npos) << output;

    setKey(dbState().ageField.area, 5, "120");
    RecordingHost second;
    std::string stopped = race.runWith(second, "AG.lst", listing);
    EXPECT_NE(std::find(second.said.begin(), second.said.end(), "info:You have an age of 120 for entry 5"),
              second.said.end());
    // Both runs use the same output file, and the first left SMITH JOHN in it, so this also fails
    // if the old output is still there.
    EXPECT_EQ(stopped.find("SMITH JOHN"), std::string::npos) << "the run ended before its output";
}

TEST(AgeGrading, StandardsMarkLeavesAnAgeOutsideTheTableUnmarked) {
    ListingRace race;
    // A woman of 100: her age slot would be the first past the table of men and women.
    FieldDef* age = race.db().findField("Age")->next;
    FieldDef* sex = race.db().findField("Sex")->next;
    // The record is read before two of its fields are changed and it is written back, so that its
    // other fields keep their values.
    ASSERT_EQ(race.db().ReadRec(5, true), 0);
    setFieldValue(age, "100", 3, 5, true, &race.db());
    setFieldValue(sex, "F", 1, 5, true, &race.db());
    ASSERT_EQ(race.db().WriteRec(5), 0);
    std::string output = race.run(
        "US.lst", line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("USATF", "usatf.txt") + line("FIELD", "Name"));
    // The mark takes the column right after the time: a blank for CLARK TOM, record 5, whose age
    // is now 100, and a star for SMITH JOHN.
    EXPECT_NE(output.find("  19:13  CLARK TOM"), std::string::npos) << output;
    EXPECT_NE(output.find("  18:40* SMITH JOHN"), std::string::npos) << output;
}

TEST(CloneOutput, RecordsAreWrittenInTheOtherFormsLayout) {
    ListingRace race;
    // Bib (4, right-justified), Name (10), and a label the race does not have.
    writeFile(race.path("CLONE.frm"),
              "81\r\n24 80\r\n7\r\n0\r\n\r\n"
              "0\r\n2 1\r\n7\r\n3\r\nBib\r\n9\r\n2 10\r\n7\r\n4\r\n\r\n"
              "0\r\n3 1\r\n7\r\n4\r\nName\r\n5\r\n3 10\r\n7\r\n10\r\n\r\n"
              "0\r\n4 1\r\n7\r\n4\r\nNope\r\n5\r\n4 10\r\n7\r\n3\r\n\r\n\f");
    FieldDef* clone = readFormFile(race.path("CLONE.frm").string());
    ASSERT_NE(clone, nullptr);
    std::string out = race.path("clone.txt").string();
    FILE* file = std::fopen(out.c_str(), "wb");
    EXPECT_EQ(write_records_as_form(clone, race.db(), {2, 8}, file), 0);
    // Closing flushes the buffered output, which has to happen before the file is read back below.
    std::fclose(file);
    // The definitions read from the form belong to the caller, which frees them once the records
    // are written.
    freeFieldDefs(clone);
    // Each line is 4 + 10 + 3 characters: " 102", then "JONES MARY", then three blanks for the
    // label the race does not have.
    EXPECT_EQ(readFile(out), " 102JONES MARY   \n 108FOX AMY      \n");
}

// The records are walked in listing order, not by number. M40 comes up as records 6, 1 and 3,
// which get places 1, 2 and 3, a total of 3 and leader 6. Record 4 has a blank division and gets 0
// in all three results.
TEST(DivisionPlaces, PlacesTotalsAndLeadersFollowListingOrder) {
    SearchArea area;
    area.searchLength = 3;
    allocSearchArea(area, 8);
    const char* keys[] = {"   ", "M40", "F30", "M40", "   ", "F30", "M40", "F20"};
    // The keys are copied without their terminators, since a key fills exactly searchLength
    // characters.
    for (int r = 0; r < 8; ++r) std::memcpy(area.key(r), keys[r], 3);
    std::vector<int> records{6, 2, 1, 4, 5, 3, 7};
    std::vector<int> totals, leaders;
    std::vector<int> places = divisionPlaces(records, &area, true, &totals, true, &leaders, 8);
    // Results are indexed by record number and have one slot more than the 8 passed in; slot 0 and
    // record numbers that are not listed stay 0.
    EXPECT_EQ(places, (std::vector<int>{0, 2, 1, 3, 0, 2, 1, 1, 0}));
    EXPECT_EQ(totals, (std::vector<int>{0, 3, 2, 3, 0, 2, 3, 1, 0}));
    EXPECT_EQ(leaders, (std::vector<int>{0, 6, 2, 6, 0, 2, 6, 7, 0}));
}

// Two areas together form the key. Records 1 and 3 are both SMIT ANN, so they count 1 and 2, while
// SMIT BOB and JONE ANN each start again at 1. Record 4 is blank in both areas and stays 0. A
// count of 1 therefore marks the first of a combination.
TEST(UniqueCounts, FirstOfEachCombinationAndBlankRecordsDropped) {
    SearchArea last, first;
    last.searchLength = first.searchLength = 4;
    allocSearchArea(last, 6);
    allocSearchArea(first, 6);
    const char* lastNames[] = {"    ", "SMIT", "SMIT", "SMIT", "    ", "JONE"};
    const char* firstNames[] = {"    ", "ANN ", "BOB ", "ANN ", "    ", "ANN "};
    for (int r = 0; r < 6; ++r) {
        std::memcpy(last.key(r), lastNames[r], 4);
        std::memcpy(first.key(r), firstNames[r], 4);
    }
    std::vector<int> counts = uniqueCounts({1, 2, 3, 4, 5}, {&last, &first}, 6);
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 2, 0, 1, 0}));
}

TEST(ListingRuns, TwoRunsAtOnceShareNothingButTheRace) {
    ListingRace race;
    std::string listing = line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("PLACE") + line("FIELD", "Name") +
                          line("DIVISION PLACE", "Div");
    writeFile(race.path("ONE.lst"), line("DESTINATION", "~one.txt") + listing);
    writeFile(race.path("TWO.lst"), line("DESTINATION", "~two.txt") + listing);
    // The reference output comes from a run made alone, before the threads start, so interference
    // between the two runs cannot affect it.
    std::string expected = race.run("SEQ.lst", line("DESTINATION", "~seq.txt") + listing, "seq.txt");

    // A client's run reads through its connection's own view of the database.
    RecordEngine clientView(race.folder() + "RACE.frm", &race.db());
    // The view was built from the form file, so its field offsets are set from the open race
    // before any run reads through it.
    setFieldOffsets(&clientView, &race.db());
    RecordingHost hostOne, hostTwo;
    // Each run has its own host, runner and destination file; state shared behind them would show
    // up as differing output.
    RunListingFile one(&hostOne, &race.db(), nullptr, "ONE.lst", false, false, false);
    RunListingFile two(&hostTwo, &clientView, nullptr, "TWO.lst", false, false, false);
    // Twenty repetitions give the runs many chances to overlap. The files must still equal the
    // output of one run, so a repetition has to replace the earlier output, not add to it.
    std::thread a([&] {
        for (int i = 0; i < 20; ++i) one.RunFile();
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i) two.RunFile();
    });
    // Both threads must have ended before the files and print positions are read.
    a.join();
    b.join();
    EXPECT_EQ(readFile(race.path("one.txt")), expected);
    EXPECT_EQ(readFile(race.path("two.txt")), expected);
    EXPECT_EQ(one.printPosition, two.printPosition);
}

// The first listing excludes the top two of the 5K, JONES MARY and SMITH JOHN. The second has no
// EXCLUDE line of its own, yet must leave them out too, so CLARK TOM moves from third to place 1
// with his own time of 19:13.
TEST(ListingRuns, ExcludeCarriesAcrossTheListingsOfABatch) {
    ListingRace race;
    writeFile(race.path("FIRST.lst"),
              line("NO PAGE NUMBERS") + "HEADER\nWinners\n.end\n" + line("EVENT", "5K") + line("EXCLUDE", "2"));
    writeFile(race.path("REST.lst"), line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("FIELD", "Name"));
    // The batch file sets the destination once and then names its listings, which run in that
    // order into the same output.
    std::string output =
        race.run("@awards.lst", line("DESTINATION", "~awards.txt") + "FIRST.lst\nREST.lst\n", "awards.txt");
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // output begins with the title.
    EXPECT_EQ(output.rfind("Winners\n", 0), 0u) << "an EXCLUDE listing writes only its title";
    EXPECT_EQ(output.find("JONES MARY"), std::string::npos);
    EXPECT_EQ(output.find("SMITH JOHN"), std::string::npos);
    EXPECT_NE(output.find("    1   19:13 CLARK TOM"), std::string::npos) << output;
}

TEST(ListingRuns, StartUpListingRunsForTheOpenRaceAndLeavesItsOutput) {
    ListingRace race;
    writeFile(race.path("startup.lst"),
              line("DESTINATION", "~startup.txt") + line("EVENT", "10K") + line("FIELD", "Name"));
    // Only the listing's name is passed; the race is the one that the ListingRace above holds
    // open.
    EXPECT_TRUE(runListingForOpenRace("startup.lst"));
    std::string output = readFile(race.path("startup.txt"));
    EXPECT_NE(output.find("SMITH JOHN"), std::string::npos);
    EXPECT_NE(output.find("EVANS JIM"), std::string::npos);
}

// A loopback listener that collects everything one connection sends. A connection that does
// not come, or stays silent without ending, for 10 s ends the collection and fails the test.
class Listener {
public:
    // Binds to port 0 so that the system picks a free port, then asks for the number with
    // getsockname. Listening begins before the thread starts, so a client can connect as soon as
    // the constructor returns, even if the thread has not reached accept.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 10'000) != 1) {
                timedOut_ = true;
                return;
            }
            int client = ::accept(fd_, nullptr, nullptr);
            // Accept fails when the destructor shuts the socket down before anyone connected; that
            // is an ordinary end, not a timeout.
            if (client < 0) return;
            char buffer[4096];
            for (;;) {
                pollfd reading{client, POLLIN, 0};
                if (::poll(&reading, 1, 10'000) != 1) {
                    timedOut_ = true;
                    break;
                }
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                // Zero means the sender closed the connection and a negative value is an error;
                // both end the collection with what has arrived so far.
                if (n <= 0) break;
                received_.append(buffer, static_cast<size_t>(n));
            }
            ::close(client);
        });
    }
    // Shutting the listening socket down wakes a thread still waiting for a connection, so the
    // join need not last the full 10 s. The descriptor is closed only after the join, because the
    // thread uses it until then.
    ~Listener() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    // Waits for the sender to finish, then returns what it sent. The join is also what makes
    // received_ and timedOut_ readable here without a lock. Call it after the listing has run, or
    // it waits for a connection that has not been started.
    std::string received() {
        if (thread_.joinable()) thread_.join();
        if (timedOut_) ADD_FAILURE() << "the listing's connection did not come or end within 10 s";
        return received_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string received_;
    bool timedOut_ = false;
};

TEST(ListingRuns, HostAndPortDestinationDeliversTheOutput) {
    ListingRace race;
    // The listener comes first because its port number goes into the listing.
    Listener listener;
    std::string listing = line("DESTINATION", "127.0.0.1:" + std::to_string(listener.port())) +
                          line("NO PAGE NUMBERS") + line("EVENT", "10K") + line("FIELD", "Name");
    // The run also leaves the default output file, which serves as the reference for the bytes
    // received.
    std::string file = race.run("TCP.lst", listing);
    std::string received = listener.received();
    EXPECT_NE(received.find("EVANS JIM"), std::string::npos);
    EXPECT_EQ(received, file) << "the output file is what was sent";
}

TEST(ListingRuns, UnreachableDestinationIsReportedAndNothingIsWritten) {
    ListingRace race;
    int port;
    {
        // The listener is destroyed at the end of this block, which leaves a port number that was
        // free a moment ago and has nothing listening on it.
        Listener closed;
        port = closed.port();
    }
    RecordingHost host;
    std::string output =
        race.runWith(host, "TCP.lst", line("DESTINATION", "127.0.0.1:" + std::to_string(port)) + line("EVENT", "10K"));
    EXPECT_NE(std::find(host.said.begin(), host.said.end(), "info:Can't connect to 127.0.0.1:" + std::to_string(port)),
              host.said.end());
    // The failed connection must end the run before it creates even an empty output file.
    EXPECT_EQ(output, "<no output>");
}

// Simulates three finishers in an event that already has three. Replacing must leave 3 results and
// appending 6, with the old ones first. Which runners are drawn and their times vary, so the test
// checks membership, uniqueness, order and range instead of exact values.
TEST(ListingRuns, SimulatedFinishersAreListedRecordsInTimeOrder) {
    struct Case {
        const char* name;
        std::string extra;
        size_t kept;  // results of the event kept ahead of the simulated ones
    } cases[] = {
        {"replacing", "", 0},
        {"appending", line("SIMULATE APPEND"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new race for each case keeps the results simulated in one from counting as existing
        // results in the next.
        ListingRace race;
        EventResults* tenK = findResdefByName("10K");
        ASSERT_NE(tenK, nullptr);
        const std::vector<int> before = finishOrder(*tenK);
        ASSERT_EQ(before.size(), 3u);
        // The selection leaves the women, records 2, 3, 6 and 8, of whom three are to finish.
        race.run("CASE.lst", line("SELECT", "Sex") + line("=", "F") + line("EVENT", "10K") +
                                 line("SIMULATE DISTANCE", "5") + line("SIMULATE NUMBER", "3") + c.extra);
        const std::vector<int> fin = finishOrder(*tenK), tim = times(*tenK);
        ASSERT_EQ(fin.size(), c.kept + 3);
        ASSERT_EQ(tim.size(), c.kept + 3);
        // When replacing, kept is 0, so this compares an empty range and holds trivially.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(c.kept), fin.begin()));
        std::vector<int> simulated(fin.begin() + static_cast<long>(c.kept), fin.end());
        for (int r : simulated)
            EXPECT_TRUE(r == 2 || r == 3 || r == 6 || r == 8) << "record " << r << " is no listed woman";
        // Sorting puts equal record numbers side by side, where adjacent_find can see them; it
        // works on a copy, so fin keeps its finish order.
        std::sort(simulated.begin(), simulated.end());
        EXPECT_EQ(std::adjacent_find(simulated.begin(), simulated.end()), simulated.end()) << "a runner finished twice";
        // 5 km: 10 to 30 minutes, in ascending order.
        EXPECT_TRUE(std::is_sorted(tim.begin() + static_cast<long>(c.kept), tim.end()));
        // The check starts after the kept results, whose 10K times from 229000 up lie outside this
        // range. In hundredths of a second, 60000 is 10 minutes and 180000 is 30.
        for (size_t i = c.kept; i < tim.size(); ++i) {
            EXPECT_GE(tim[i], 60000);
            EXPECT_LE(tim[i], 180000);
        }
    }
}

}  // namespace
}  // namespace qvtest

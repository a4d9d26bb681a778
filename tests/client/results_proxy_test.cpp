// The workstation's events and their results on the server: the events back end installed as
// the program installs it, every change made through the proxy landing in the real server's
// event and its result files, reads and range copies equal to the server's own, change
// detection, and the replies the real server never gives played by a scripted server: a
// refused change, a short snapshot, a count out of range, a link that goes silent.

#include "client/core/client_backends.h"
#include "client/core/remote_event.h"
#include "client/core/remote_race_events.h"
#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/protocol/results_replies.h"
#include "core/protocol/wire_ints.h"
#include "core/registry.h"
#include "core/version.h"
#include "racedb/race_events.h"
#include "racedb/results_database_interface.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"
#include "support/scripted_server_helpers.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "timing/device_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>

namespace results_proxy {

using namespace std::chrono_literals;
using protocol::intArrayBytes;
using protocol::intBytes;
using qvtest::expectBytes;
using qvtest::PeerStep;
using qvtest::plainLink;
using qvtest::ScriptedServer;
using qvtest::sendBytes;

template <class T>
std::string shown(const std::optional<T>& v);
// A bool is promoted to int and lands here, so a read that answers true shows as 1 and can be
// joined into one string with counts and places.
std::string shown(int v) { return std::to_string(v); }
std::string shown(const std::string& v) { return "\"" + v + "\""; }
// Each entry is followed by a space, so {4, 5} gives "[4 5 ]" and an empty vector gives "[]",
// which stays distinct from the "none" of a missing one.
std::string shown(const std::vector<int>& v) {
    std::ostringstream out;
    out << "[";
    for (int x : v) out << x << " ";
    return out.str() + "]";
}
// The overload for the held type must be declared above this body: int, std::string and
// std::vector<int> bring in no lookup of this namespace when the template is instantiated.
template <class T>
std::string shown(const std::optional<T>& v) {
    return v ? shown(*v) : "none";
}

// The entries 1..count of a derived event.
std::string derivedShown(const std::unique_ptr<EventResults>& e) {
    // A null event shows as "none" as a whole, while a missing array shows as "none" in its own
    // half. The start of a range is zero-based and its end is the last place, so 0 to count covers
    // the whole list.
    if (!e) return "none";
    return shown(e->getFinsInNewlyAllocatedArray(0, e->getN_bibs())) + " " +
           shown(e->getTimesInNewlyAllocatedArray(0, e->getN_times()));
}

// The session race open on the real server, a workstation logged on to it and the client's
// back ends installed over its link.
class ResultsProxy : public ::testing::Test {
protected:
    // The order matters: the registry value is in place before the server starts, the server
    // listens before the workstation connects, and the log-on succeeds before the events are
    // installed over the link. The asserts end the set-up at the first failure, so a test body
    // does not run with null pointers.
    void SetUp() override {
        ASSERT_TRUE(race.open());
        ASSERT_TRUE(openRegKey());
        ASSERT_TRUE(writeRegByte("Accept plain-text clients", 1));
        ASSERT_TRUE(closeRegKey());
        const int port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        // The server comes up on its own time, so both its existence and its listening are polled
        // for up to 10 seconds; a connection tried earlier could be turned away.
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
        link = std::make_unique<TCPClient>("127.0.0.1", port, plainLink());
        ASSERT_EQ(link->Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok) << link->lastError();
        installClientEvents(*link);
        // Once the client's events are installed, raceEvents() answers with proxies, so the
        // server's own event has to be asked of localRaceEvents(). The proxy is looked up as "5k"
        // to show that case does not matter in a name.
        server = localRaceEvents().byName("5K");
        ASSERT_NE(server, nullptr);
        remote = raceEvents().byName("5k");
        ASSERT_NE(remote, nullptr);
    }
    // This runs even when SetUp stopped at a failed assert, so it can meet a half-built fixture.
    // The installed events work over the link and are therefore removed before it is destroyed;
    // the server stops after its client has gone.
    void TearDown() override {
        removeClientEvents();
        link.reset();
        stopRaceServer();
        stopDeviceRows();
    }

    // Declared first and so destroyed last, after the link and after TearDown has stopped the
    // server that was started on this race's master.
    qvtest::SessionRace race;
    std::unique_ptr<TCPClient> link;
    // Both pointers are borrowed from event lists and are not deleted here. They stand for the
    // same race event, "5K": one is reached directly in this process, the other over the socket,
    // which is what lets a test change one side and look at the other.
    EventResults* server = nullptr;
    EventResults* remote = nullptr;
};

TEST_F(ResultsProxy, TheEventsAreTheServersAndForwardTheirResults) {
    std::vector<std::string> names;
    for (EventResults* e : raceEvents().all()) {
        names.push_back(e->name);
        EXPECT_NE(dynamic_cast<RemoteEvent*>(e), nullptr) << e->name;
        EXPECT_NE(e, localRaceEvents().byName(e->name)) << "the server's own event";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Start", "5K"}));
    // Numbers count from 1 in list order, so "5K", the second event, is number 2.
    EXPECT_EQ(raceEvents().byNumber(2), remote);
    EXPECT_EQ(raceEvents().byName(""), nullptr);
    EXPECT_EQ(raceEvents().byName("10K"), nullptr);
    // The capacity follows the server's record count.
    EXPECT_GT(remote->getAllocatedMemorySize(), 100);
    // No number was given for this event, so its capacity is the derived one; the next test has
    // the opposite case.
    EXPECT_TRUE(remote->numberDefault());

    // Without the client's events raceEvents() falls back to the local list, so the first event is
    // the very object that findResdefByName gives. TearDown calls the removal again.
    removeClientEvents();
    EXPECT_EQ(raceEvents().first(), findResdefByName("Start"));
}

TEST_F(ResultsProxy, TheEventsComeFromTheFetchedEventsFileWithTheirDefinitions) {
    // The three events differ in what they leave out: "Gun" gives its own number, "Sel" is a
    // select event, and "Finish" gives no number but refers to "Gun" by name and has a mat value.
    const std::string xml =
        "<events>\r\n  <event\r\n    name=\"Gun\"\r\n    type=\"start\"\r\n    number=\"400\"\r\n    >\r\n"
        "  </event>\r\n  <event\r\n    name=\"Sel\"\r\n    select=\"1\"\r\n    >\r\n  </event>\r\n"
        "  <event\r\n    name=\"Finish\"\r\n    pre_event=\"Gun\"\r\n    >\r\n\t<mat_1>3</mat_1>\r\n  </event>\r\n"
        "</events>\r\n";
    // A null file means that the folder stays empty.
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"Events.xml", "Events.xml", xml, {"Gun", "Sel", "Finish"}},
        {"the older file", "EVENTS", "Gun START 400\n\nSel SEL\nFinish FIN MAT 3\n", {"Gun", "Sel", "Finish"}},
        {"no events file", nullptr, "", {"TIME"}},
    };
    // Asked of the server once, because the default capacity is derived from it: with 250 records
    // an event without its own number gets room for 350 entries.
    const int records = *serverRecordCount(*link);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir folder;
        if (c.file) qvtest::writeFile(folder.path() / c.file, c.text);
        // This list is built directly over the link and not installed, so raceEvents() and the
        // fixture's pointers are left as they are.
        RemoteRaceEvents events(*link);
        // An empty folder is not a failure: load still succeeds and leaves one event, "TIME", with
        // the default capacity.
        EXPECT_TRUE(events.load(folder.folder()));
        std::vector<std::string> names;
        for (EventResults* e : events.all()) names.push_back(e->name);
        EXPECT_EQ(names, c.events);
        if (!c.file) {
            EXPECT_EQ(events.first()->getAllocatedMemorySize(), records + 100);
            continue;
        }
        // Both names are spelled in another case than in the files, so these lookups also cover
        // matching without regard to case.
        EventResults* gun = events.byName("GUN");
        EventResults* finish = events.byName("finish");
        ASSERT_TRUE(gun && finish);
        EXPECT_EQ(gun->type, kEventStart);
        // The number in the file replaces the derived capacity, here 400 whatever the record count
        // is, and numberDefault() turns false with it.
        EXPECT_EQ(gun->getAllocatedMemorySize(), 400);
        EXPECT_FALSE(gun->numberDefault());
        EXPECT_EQ(finish->getAllocatedMemorySize(), records + 100);
        EXPECT_EQ(finish->mat_1, 3);
        EXPECT_EQ(events.byNumber(2), finish) << "the select event is not counted";
        EXPECT_TRUE(events.byName("Sel")->select);
        // Only the XML text names a preceding event; the older format above has no such entry. The
        // pointers are compared because the reference must lead to the event in this list, not to
        // one of the same name in the installed or the server's list.
        if (std::string(c.file) == "Events.xml") {
            EXPECT_EQ(finish->pre_event, gun) << "an event of this list";
        }
    }
}

TEST_F(ResultsProxy, ChangesThroughTheProxyAreMadeInTheServersEventAndItsFiles) {
    // These two vectors are the model: each step changes the server through the proxy and the
    // vectors by hand, and both must then agree.
    std::vector<int> fins = qvtest::finishersOf("5K");
    std::vector<int> times = qvtest::timesOf("5K");
    // At least one finisher is needed for the later cut to 2. From an empty list the steps would
    // leave one entry, and resize(2) would pad the model with a zero that the server does not
    // have.
    ASSERT_FALSE(fins.empty());
    struct Step {
        const char* name;
        std::function<bool(EventResults&)> change;  // true when the proxy reports it done
        std::function<void()> expected;
    };
    // The steps build on one another, so their order is part of the test. Finishers {2, 4} would
    // become {2, 4, 3}, {5, 2, 4, 3}, {5, 1, 4, 3}, {1, 4, 3} and finally {1, 4}. The lambdas also
    // level out the return conventions: setFin, setTime and insertTime give kResultsOk, insertFin
    // gives false when done, and the deletes and count changes give true.
    const std::vector<Step> steps = {
        {"setFin at the end", [](EventResults& e) { return e.setFin(3) == kResultsOk; }, [&] { fins.push_back(3); }},
        {"setTime at the end", [](EventResults& e) { return e.setTime(360000) == kResultsOk; },
         [&] { times.push_back(360000); }},
        {"insertFin", [](EventResults& e) { return !e.insertFin(1, 5); }, [&] { fins.insert(fins.begin(), 5); }},
        {"insertTime", [](EventResults& e) { return e.insertTime(1, 100) == kResultsOk; },
         [&] { times.insert(times.begin(), 100); }},
        {"setFin at a place", [](EventResults& e) { return e.setFin(2, 1) == kResultsOk; }, [&] { fins[1] = 1; }},
        {"setTime at an index", [](EventResults& e) { return e.setTime(2, 200) == kResultsOk; },
         [&] { times[1] = 200; }},
        {"deleteFin", [](EventResults& e) { return e.deleteFin(1); }, [&] { fins.erase(fins.begin()); }},
        {"deleteTime", [](EventResults& e) { return e.deleteTime(1); }, [&] { times.erase(times.begin()); }},
        {"setN_bibs", [](EventResults& e) { return e.setN_bibs(2, true); }, [&] { fins.resize(2); }},
        {"setN_times", [](EventResults& e) { return e.setN_times(1, true); }, [&] { times.resize(1); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(s.change(*remote));
        s.expected();
        // Both lists are compared after every step, so a change to the finishers that disturbed
        // the times, or the reverse, would show at once.
        EXPECT_EQ(qvtest::finishersOf("5K"), fins);
        EXPECT_EQ(qvtest::timesOf("5K"), times);
        // The proxy reads back what the server holds.
        EXPECT_EQ(remote->getN_bibs(), static_cast<int>(fins.size()));
        EXPECT_EQ(remote->getN_times(), static_cast<int>(times.size()));
        EXPECT_EQ(remote->getFinsInNewlyAllocatedArray(0, remote->getN_bibs()), fins);
    }
    // The flag is looked up on the server's event: a change that came over the link must mark it
    // just as a local one would.
    EXPECT_TRUE(server->changed & kFinishOrderChanged);

    // Saved on the server: its result files hold the changes.
    EXPECT_FALSE(remote->save());
    // A fresh event filled from the race folder, so the comparison is with what is on disk and not
    // with what the server holds in memory.
    LocalEventResults fromFiles("5K", 100);
    readres(fromFiles, race.folder());
    EXPECT_EQ(fromFiles.getFinsInNewlyAllocatedArray(0, fromFiles.getN_bibs()), fins);
    EXPECT_EQ(fromFiles.getTimesInNewlyAllocatedArray(0, fromFiles.getN_times()), times);
    // A result file the server cannot write: the save is a failure the workstation sees.
    std::filesystem::remove(race / "5K.TM4");
    // A directory now has the name of the times file, and it is not empty, so it can neither be
    // opened for writing as a file nor be removed by a plain delete. save() reports failure with
    // true.
    std::filesystem::create_directories(race / "5K.TM4" / "in-the-way");
    EXPECT_TRUE(remote->save());
    // A failed save is an ordinary answer, so the connection outlives it.
    EXPECT_FALSE(link->lost());
}

TEST_F(ResultsProxy, ReadsRangeCopiesAndSnapshotsEqualTheServersOwn) {
    // Record 3 is entered twice with record 5 between, so that first and last finish, laps and lap
    // times have something to tell apart.
    for (int record : {3, 5, 3}) ASSERT_EQ(server->setFin(record), kResultsOk);
    for (int time : {900000, 910000}) ASSERT_EQ(server->setTime(time), kResultsOk);
    EventResults* remoteStart = raceEvents().byName("Start");
    EventResults* serverStart = localRaceEvents().byName("Start");
    ASSERT_EQ(serverStart->setFin(3), kResultsOk);
    ASSERT_EQ(serverStart->setTime(1000), kResultsOk);
    // The workstation keeps a snapshot's counts equal, as a copy of equal counts is.
    const int n = std::min(server->getN_bibs(), server->getN_times());
    // The bib field: the search area whose keys are the bibs.
    ResultsDatabaseView* db = resultsDatabase();
    ASSERT_NE(db, nullptr);
    // The field number is searched for rather than fixed: the first field whose key length equals
    // the bib length and whose key for record 1 is that record's bib. The assert after the loop
    // rejects both -1, nothing found, and field 0.
    int bibField = -1;
    for (int f = 0; f < 40 && bibField < 0; ++f)
        if (db->fieldSearchLength(f) == db->bibLength() && db->fieldSearchKey(f, 1) == db->bibKey(1)) bibField = f;
    ASSERT_GT(bibField, 0);
    // Both lists of the server's event are cut to the shorter count, so that a copy derived by the
    // proxy and one derived by the server can be equal. With 7 finishers and 5 times, both keep 5.
    ASSERT_TRUE(server->setN_bibs(n, false));
    ASSERT_TRUE(server->setN_times(n, false));

    // One function reads from either side and renders its results as a string, so results of
    // different types are compared in one step and a mismatch prints both. The second event is the
    // start event of the same side.
    struct Read {
        const char* name;
        std::function<std::string(EventResults& e, EventResults& start)> read;
    };
    const std::vector<Read> reads = {
        {"counts", [](EventResults& e, EventResults&) { return shown(e.getN_bibs()) + shown(e.getN_times()); }},
        {"entries",
         [](EventResults& e, EventResults&) {
             // Place 9999 and index -1 lie outside the lists. No fixed value is asked for, only
             // that the proxy gives the same answer as the server's event.
             return shown(e.getFin(1)) + shown(e.getFin(e.getN_bibs())) + shown(e.getFin(9999)) + shown(e.getTime(2)) +
                    shown(e.getTime(-1));
         }},
        {"bib",
         [](EventResults& e, EventResults&) {
             std::string bib;
             // Called in a statement of its own because it fills bib; inside the sum below, the
             // text could be read before the call had written it.
             const bool found = e.getBib(1, bib);
             std::string beyond;
             return shown(found) + shown(bib) + shown(e.getBib(9999, beyond));
         }},
        {"range copies",
         [n](EventResults& e, EventResults&) {
             // Some ranges are awkward on purpose: one runs two entries past the count and one
             // starts at -1. The proxy has to match the server there too, whether that is an array
             // or "none".
             return shown(e.getBibsInNewlyAllocatedArray(0, n)) + shown(e.getFinsInNewlyAllocatedArray(1, n)) +
                    shown(e.getTimesInNewlyAllocatedArray(0, n + 2)) +
                    shown(e.getSelectTimesInNewlyAllocatedArray(0, n)) + shown(e.getFinsInNewlyAllocatedArray(-1, 2));
         }},
        {"runner reads",
         [bibField](EventResults& e, EventResults&) {
             return shown(e.findFin(3)) + shown(e.findLastFin(3)) + shown(e.findFin(77)) + shown(e.getLaps(3)) +
                    shown(e.didFinish(3, 0)) + shown(e.getLapsDiff(3, 5000)) + shown(e.findBib(0, bibField, "102")) +
                    shown(e.findBib(2, bibField, "105")) + shown(e.findBib(0, bibField, "999"));
         }},
        {"places and laps",
         [](EventResults& e, EventResults&) {
             // The start value -7 is no possible count, so a side that leaves its output untouched
             // while the other fills it shows up as a difference.
             int count = -7, netCount = -7, wavesCount = -7;
             const int place = e.computePlace(3, 0, count);
             const int net = e.computePlaceNet(3, 0, netCount);
             const int waves = e.computePlaceWaves(3, "Start", 0, wavesCount);
             return shown(place) + shown(count) + shown(net) + shown(netCount) + shown(waves) + shown(wavesCount) +
                    shown(e.averageLap(3)) + shown(e.fastestLap(3)) + shown(e.lastLap(3));
         }},
        {"select index", [](EventResults& e, EventResults&) { return shown(e.getSelectIndex()); }},
        {"copy", [](EventResults& e, EventResults&) { return derivedShown(e.deriveEvent(nullptr, false, false)); }},
        {"combined", [](EventResults& e, EventResults&) { return derivedShown(e.deriveEvent(nullptr, true, false)); }},
        {"plus", [](EventResults& e, EventResults& s) { return derivedShown(e.deriveEvent(&s, false, true)); }},
        {"minus", [](EventResults& e, EventResults& s) { return derivedShown(e.deriveEvent(&s, false, false)); }},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.read(*remote, *remoteStart), r.read(*server, *serverStart));
    }
    // The keys of the bib field of a range of places are the bibs of those places.
    EXPECT_EQ(remote->getAllSearchData(bibField, 0, n), server->getBibsInNewlyAllocatedArray(0, n));
    EXPECT_EQ(remote->getAllSearchData(bibField, 1, 3), server->getBibsInNewlyAllocatedArray(1, 3));
    // Empty ranges send nothing and give nothing.
    EXPECT_EQ(remote->getFinsInNewlyAllocatedArray(2, 2), std::nullopt);
    // A missing array, not an empty vector, is the result for an empty range, so callers have to
    // test the optional.
    EXPECT_EQ(remote->getBibsInNewlyAllocatedArray(2, 2), std::nullopt);
    EXPECT_FALSE(link->lost());
}

TEST_F(ResultsProxy, CountsChangedSeesTheServersNewEntriesOnce) {
    // Sets the baseline that the next call compares with; without it, entries made before this
    // point could count as a change.
    remote->fetchCounts();
    EXPECT_EQ(remote->countsChanged(), 0);
    ASSERT_EQ(server->setFin(2), kResultsOk);
    // 1 means that the counts differ from those last seen, and the call also takes over the new
    // ones, which is why the same question right after gives 0. A failure is told apart as 2, as
    // the tests below show.
    EXPECT_EQ(remote->countsChanged(), 1);
    EXPECT_EQ(remote->countsChanged(), 0);
    ASSERT_EQ(server->setTime(123456), kResultsOk);
    EXPECT_EQ(remote->countsChanged(), 1);
    EXPECT_EQ(remote->countsChanged(), 0);
}

TEST_F(ResultsProxy, TheServersRefusalIsAFailureAndTheLinkStays) {
    // An event the server does not know: every operation is refused with "NAK".
    RemoteEvent unknown(*link, "10K");
    // The clock covers the whole run of refusals below, so a wait for the full reply time-out on
    // each of them would add up and break the limit.
    const auto start = std::chrono::steady_clock::now();
    // Each kind of call has its own failure value: 0 for a count, -1 for an entry or a place,
    // kResultsNotDone for a set, true for insertFin, save and load, false for the deletes, and
    // nullopt or null for arrays and derived events.
    EXPECT_EQ(unknown.getN_bibs(), 0);
    EXPECT_EQ(unknown.getFin(1), -1);
    EXPECT_EQ(unknown.setFin(3), kResultsNotDone);
    EXPECT_EQ(unknown.setTime(1, 5), kResultsNotDone);
    EXPECT_TRUE(unknown.insertFin(1, 3));
    EXPECT_FALSE(unknown.deleteFin(1));
    EXPECT_FALSE(unknown.setN_times(0, true));
    EXPECT_TRUE(unknown.save());
    EXPECT_TRUE(unknown.load());
    std::string bib;
    EXPECT_FALSE(unknown.getBib(1, bib));
    EXPECT_EQ(unknown.getFinsInNewlyAllocatedArray(0, 3), std::nullopt);
    int count = -7;
    EXPECT_EQ(unknown.computePlace(3, 0, count), -1);
    EXPECT_EQ(unknown.deriveEvent(nullptr, false, false), nullptr);
    EXPECT_EQ(unknown.countsChanged(), 2);
    // Each refusal is told by the server's silence after "NAK", not by the reply time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(link->lost());
    // A change the server's store refuses is a failure, and changes nothing.
    const std::vector<int> fins = qvtest::finishersOf("5K");
    const std::vector<int> times = qvtest::timesOf("5K");
    // Places count from 1, so 0 is as much out of range as 999, and a count cannot be negative.
    EXPECT_FALSE(remote->deleteFin(999));
    EXPECT_FALSE(remote->deleteTime(0));
    EXPECT_EQ(remote->setFin(0, 3), kResultsNotDone);
    EXPECT_TRUE(remote->insertFin(999, 3));
    EXPECT_EQ(remote->insertTime(999, 100), kResultsNotDone);
    EXPECT_FALSE(remote->setN_bibs(-1, true));
    EXPECT_EQ(qvtest::finishersOf("5K"), fins);
    EXPECT_EQ(qvtest::timesOf("5K"), times);
    // A range out of the server's bounds is refused too.
    EXPECT_EQ(remote->getFinsInNewlyAllocatedArray(100000, 100001), std::nullopt);
    EXPECT_FALSE(link->lost());
    // A correct number after all these refusals shows that requests and replies are still in step:
    // no byte of an earlier "NAK" was left to be read as part of this answer.
    EXPECT_EQ(remote->getN_bibs(), server->getN_bibs());
}

// ---- Replies the real server does not give ----

const std::string kHelloRequest = "Hello|" + getVersionString();

// One scripted conversation: what the peer expects and sends, what the proxy must make of it, and
// whether the link survives.
struct TranscriptCase {
    const char* name;
    std::vector<PeerStep> replies;                        // after the log-on
    std::function<void(RemoteEvent&, TCPClient&)> check;  // what the proxy makes of them
    bool lost;                                            // the link is lost afterwards
    // How long the workstation waits for more once the server is quiet.
    std::chrono::milliseconds settle = LinkOptions{}.settleTime;
};

// The workstation's reply time-out in the transcripts; a peer that goes silent stays so far
// longer (until the workstation hangs up, at most kSilence).
constexpr auto kReplyTimeout = 800ms;
// In milliseconds, and far above the 800 of the reply time-out, so that a check finishing before
// it must have given up by itself and not because the peer moved on.
constexpr int kSilence = 5000;

std::vector<PeerStep> joined(std::vector<PeerStep> a, const std::vector<PeerStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each list travels as its count followed by its entries, finishers first. {4, 5, 6} with {100,
// 200} becomes the seven numbers 3 4 5 6 2 100 200, 28 bytes at four bytes each.
std::string snapshotBytes(const std::vector<int>& fins, const std::vector<int>& times) {
    std::vector<int> f{static_cast<int>(fins.size())}, t{static_cast<int>(times.size())};
    f.insert(f.end(), fins.begin(), fins.end());
    t.insert(t.end(), times.begin(), times.end());
    return intArrayBytes(f) + intArrayBytes(t);
}

TEST(ResultsProxyTranscripts, EachReplyIsReadToItsShapeAndOnlyAckIsDone) {
    // "ACKNOWLEDGED" starts with ACK but is still a failure, so a reply is compared whole. The
    // bytes N, A, K and zero are 4E 41 4B 00, least significant first the number 0x004B414E; the
    // longer settle time of 2 seconds keeps the first three from being taken for a refusal while
    // the fourth is 30 milliseconds behind.
    const std::vector<TranscriptCase> cases = {
        {"a refused change",
         {expectBytes("Results|5K|setFinEnd|7"), sendBytes("NAK")},
         [](RemoteEvent& e, TCPClient&) { EXPECT_EQ(e.setFin(7), kResultsNotDone); },
         false},
        {"another answer to a change",
         {expectBytes("Results|5K|deleteTime|2"), sendBytes("ACKNOWLEDGED")},
         [](RemoteEvent& e, TCPClient&) { EXPECT_FALSE(e.deleteTime(2)); },
         false},
        {"a number split over several receives",
         joined({expectBytes("Results|5K|getN_bibs")}, qvtest::sendInPieces(intBytes(4242), 1, 30)),
         [](RemoteEvent& e, TCPClient&) { EXPECT_EQ(e.getN_bibs(), 4242); }, false},
        // The last byte comes in a receive of its own, well within the quiet the workstation
        // waits for after "NAK" (and once more after the number).
        {"a number whose bytes begin as NAK",
         {expectBytes("Results|5K|getTime|1"), sendBytes("NAK"), qvtest::pause(30), sendBytes(std::string(1, '\0'))},
         [](RemoteEvent& e, TCPClient&) { EXPECT_EQ(e.getTime(1), 0x004B414E); },
         false, 2s},
        {"a snapshot with fewer times than finishers",
         {expectBytes("Results|5K|getRESDEF"), sendBytes(snapshotBytes({4, 5, 6}, {100, 200}))},
         [](RemoteEvent& e, TCPClient&) {
             std::unique_ptr<EventResults> copy = e.deriveEvent(nullptr, false, false);
             ASSERT_NE(copy, nullptr);
             // The snapshot holds 3 finishers and 2 times, and the copy is cut to the shorter
             // list, so finisher 6 is dropped.
             EXPECT_EQ(copy->getN_bibs(), 2);
             EXPECT_EQ(copy->getN_times(), 2);
             EXPECT_EQ(copy->getFinsInNewlyAllocatedArray(0, 2), (std::vector<int>{4, 5}));
             EXPECT_EQ(copy->name, "5K");
         },
         false},
        {"a short snapshot",
         {expectBytes("Results|5K|getRESDEF"), sendBytes(intBytes(5) + intBytes(3) + intBytes(4)),
          qvtest::silence(kSilence)},
         [](RemoteEvent& e, TCPClient&) { EXPECT_EQ(e.deriveEvent(nullptr, false, false), nullptr); },
         true},
        {"a snapshot count out of range",
         {expectBytes("Results|5K|getRESDEFCombine"), sendBytes(intBytes(protocol::kMaxResultsSnapshotEntries + 1))},
         [](RemoteEvent& e, TCPClient&) { EXPECT_EQ(e.deriveEvent(nullptr, true, false), nullptr); },
         true},
        {"a reply that never comes",
         {expectBytes("Results|5K|getFin|1"), qvtest::silence(kSilence)},
         [](RemoteEvent& e, TCPClient&) {
             // This first call waits out the reply time-out and loses the link, which sets the
             // stage for the calls after it.
             EXPECT_EQ(e.getFin(1), -1);
             // Later requests fail at once, without a request (the peer's record shows none):
             // not after a wait for a reply.
             const auto start = std::chrono::steady_clock::now();
             EXPECT_EQ(e.setFin(1), kResultsNotDone);
             EXPECT_EQ(e.countsChanged(), 2);
             EXPECT_LT(std::chrono::steady_clock::now() - start, kReplyTimeout);
         },
         true},
        {"a range copy cut short",
         {expectBytes("Results|5K|getTimes|0|3"), sendBytes(intBytes(1) + intBytes(2)), qvtest::silence(kSilence)},
         [](RemoteEvent& e, TCPClient&) { EXPECT_EQ(e.getTimesInNewlyAllocatedArray(0, 3), std::nullopt); },
         true},
        {"a record count beyond any race",
         {expectBytes("GetN_records"), sendBytes(intBytes(0x7FFFFFFF))},
         [](RemoteEvent&, TCPClient& link) {
             // No count: the events take the capacity of a race without records.
             qvtest::TempDir folder;
             // Adding the usual 100 to the count sent here would overflow an int, so the count has
             // to be rejected before the capacity is derived. load() reports the failure, yet the
             // list is still usable, with room for 0 + 100 entries.
             RemoteRaceEvents events(link);
             EXPECT_FALSE(events.load(folder.folder()));
             EXPECT_EQ(events.first()->getAllocatedMemorySize(), 100);
         },
         false},
        {"a text that would add fields",
         {qvtest::silence(300)},
         [](RemoteEvent& e, TCPClient&) {
             // The bar separates the fields of a request, so this text would turn one field into
             // three. The call fails before anything is sent: the peer must have received the
             // log-on and nothing else.
             EXPECT_EQ(e.findBib(0, 1, "1|setN_bibs|0"), -1);
             int count = 0;
             EXPECT_EQ(e.computePlaceWaves(1, "Start|x", 0, count), -1);
         },
         false},
    };
    for (const TranscriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with the same log-on exchange, so the scripts in the table begin with
        // the first request after it.
        std::vector<PeerStep> transcript{expectBytes(kHelloRequest), sendBytes("RUN5K")};
        transcript.insert(transcript.end(), c.replies.begin(), c.replies.end());
        // The peer stays until the workstation hangs up: its close would lose the link.
        transcript.push_back(qvtest::silence(kSilence));
        ScriptedServer peer(transcript, false);
        {
            // The link lives in a block of its own: its destruction hangs up, which ends the
            // peer's last silence, so that finish() below need not sit it out. The event uses the
            // link and is declared after it, so it goes first.
            LinkOptions options = plainLink(kReplyTimeout);
            options.settleTime = c.settle;
            TCPClient link("127.0.0.1", peer.port(), options);
            ASSERT_EQ(link.Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok);
            RemoteEvent event(link, "5K");
            const auto start = std::chrono::steady_clock::now();
            c.check(event, link);
            // Given up at the reply time-out, before a silent peer ends its silence.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kSilence));
            // A refusal or a wrong answer of complete length leaves the link usable. A reply that
            // stops short, or whose count cannot be right, loses it, since bytes arriving later
            // could be taken for the next answer.
            EXPECT_EQ(link.lost(), c.lost);
        }
        EXPECT_EQ(peer.finish(), "");
        // The received bytes must be exactly the log-on and the one expected request, which proves
        // that calls on a lost link and refused texts sent nothing. Only the first step of a case
        // is looked at, so a case with a second request would need this sum extended.
        EXPECT_EQ(peer.received(),
                  kHelloRequest +
                      (c.replies.empty() || c.replies[0].kind != PeerStep::Kind::Expect ? "" : c.replies[0].bytes));
    }
}

TEST(ResultsReplies, ABlockIsWholeRefusedOrDueByWhatCameAndTheSilenceAfterIt) {
    using protocol::BlockProgress;
    // quiet tells whether the server has been silent since the last of the received bytes.
    struct Case {
        std::string received;
        size_t expected;
        bool quiet;
        BlockProgress progress;
    };
    // "NAK" is ambiguous while bytes may follow: it can be a refusal or the start of a longer
    // block, so only silence settles it. Even with 3 bytes expected, silence makes it a refusal.
    // "NA" of 2 has its full length but must wait as well, as a K could follow. "NAK\x01" and
    // "ABCD" are whole at once, a block longer than expected is wrong without waiting, and a short
    // one turns wrong when silence follows.
    const std::vector<Case> cases = {
        {"NAK", 4, true, BlockProgress::Refusal},    {"NAK", 4, false, BlockProgress::More},
        {"NAK", 3, true, BlockProgress::Refusal},    {"NA", 2, true, BlockProgress::Whole},
        {"NA", 2, false, BlockProgress::More},       {"N", 4, true, BlockProgress::Wrong},
        {"NAK\x01", 4, false, BlockProgress::Whole}, {"ABCD", 4, false, BlockProgress::Whole},
        {"ABC", 8, false, BlockProgress::More},      {"ABCDE", 4, false, BlockProgress::Wrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received + " of " + std::to_string(c.expected));
        EXPECT_EQ(protocol::blockProgress(c.received, c.expected, c.quiet), c.progress);
    }
    // A snapshot is whole, or nothing.
    const std::string whole = snapshotBytes({1, 2}, {10, 20, 30});
    std::optional<protocol::ResultsSnapshot> s = protocol::parseResultsSnapshot(whole);
    ASSERT_TRUE(s);
    // The parsed lists keep their count at index 0, so the entry of place 1 is at index 1 and no
    // shift is needed.
    EXPECT_EQ(s->finorder, (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(s->timing, (std::vector<int>{2, 10, 20, 30}));
    // One byte too few, one byte too many and a negative count are each refused outright; no part
    // of the lists is handed out.
    EXPECT_FALSE(protocol::parseResultsSnapshot(whole.substr(0, whole.size() - 1)));
    EXPECT_FALSE(protocol::parseResultsSnapshot(whole + "x"));
    EXPECT_FALSE(protocol::parseResultsSnapshot(intBytes(-1) + intBytes(0)));
    // Requests carry no text that would change their fields.
    EXPECT_EQ(protocol::resultsRequest("5K", "findBib", {"0", "1", "12"}), "Results|5K|findBib|0|1|12");
    // A bar in an argument, a control character in the event name, an empty name and a field of
    // 200 characters all yield no request, so a caller has to check the optional before sending.
    EXPECT_EQ(protocol::resultsRequest("5K", "findBib", {"0", "1", "1|2"}), std::nullopt);
    EXPECT_EQ(protocol::resultsRequest("5K\r", "getN_bibs"), std::nullopt);
    EXPECT_EQ(protocol::resultsRequest("", "getN_bibs"), std::nullopt);
    EXPECT_EQ(protocol::resultsRequest("5K", "findBib", {std::string(200, '1')}), std::nullopt);
}

}  // namespace results_proxy

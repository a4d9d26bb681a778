// Replies of the request table's handlers against the engine's own answers, over a real
// connection: each reply in the form the client reads (integers, a count and a place, a
// whole store in two parts), and nothing sent beyond it.

#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "core/version.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "server_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;
using protocol::intArrayBytes;
using protocol::intBytes;

// An event's whole store as the client reads it: the finish order with its count first,
// then the times with theirs.
std::string storeBytes(EventResults& e) {
    std::vector<int> fins = e.getFinsInNewlyAllocatedArray(0, e.getN_bibs()).value_or(std::vector<int>{});
    std::vector<int> times = e.getTimesInNewlyAllocatedArray(0, e.getN_times()).value_or(std::vector<int>{});
    fins.insert(fins.begin(), static_cast<int>(fins.size()));
    times.insert(times.begin(), static_cast<int>(times.size()));
    return intArrayBytes(fins) + intArrayBytes(times);
}

TEST(RequestReplies, EachHandlerSendsTheEnginesAnswerInTheClientsForm) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    const int port = qvtest::freeTcpPort();
    startRaceServer(race.master(), port);
    ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    // Without logons this machine is served with every right.
    qvtest::RawClient c(port);
    ASSERT_EQ(c.request("Hello|" + getVersionString()), "RUN5K");

    EventResults* e = findResdefByName("5K");
    EventResults* start = findResdefByName("Start");
    ASSERT_TRUE(e && start);
    ASSERT_GE(e->getN_bibs(), 2) << "the fixture has finishers";
    RecordEngine& db = race.db();
    const int first = qvtest::finishersOf("5K").at(0);
    const FieldDef* bib = db.firstSearchField();
    ASSERT_TRUE(bib);

    struct Case {
        std::string request;
        std::function<std::string()> expected;
    };
    const Case cases[] = {
        {"GetFieldInfo|" + std::to_string(bib->entryNumber),
         [&] { return std::to_string(bib->length) + "|" + bib->name; }},
        {"ReadFieldBuffer|" + std::to_string(first) + "|" + std::to_string(bib->entryNumber),
         [&] {
             std::string buffer(static_cast<size_t>(bib->length) + 1, '\0');
             EXPECT_FALSE(db.ReadFieldBuffer(first, bib, buffer.data()));
             std::string value(buffer.c_str());
             value.resize(static_cast<size_t>(bib->length), ' ');
             return value;
         }},
        {"Results|5K|getTime|1", [&] { return intBytes(e->getTimesInNewlyAllocatedArray(0, 1)->at(0)); }},
        {"Results|5K|getFin|2", [&] { return intBytes(e->getFinsInNewlyAllocatedArray(1, 2)->at(0)); }},
        {"Results|5K|getTime|99999", [] { return intBytes(-1); }},
        {"Results|5K|getBibs|0|2", [&] { return *e->getBibsInNewlyAllocatedArray(0, 2); }},
        {"Results|5K|getFins|0|2", [&] { return intArrayBytes(*e->getFinsInNewlyAllocatedArray(0, 2)); }},
        {"Results|5K|getSelectIndex", [&] { return intArrayBytes(e->getSelectIndex()); }},
        {"Results|5K|computePlace|" + std::to_string(first) + "|0",
         [&] {
             int count = 0;
             const int place = e->computePlace(first, 0, count);
             return intBytes(count) + intBytes(place);
         }},
        {"Results|5K|getRESDEF", [&] { return storeBytes(*e); }},
        {"Results|5K|getRESDEFPlus|Start", [&] { return storeBytes(*e->deriveEvent(start, false, true)); }},
        {"Results|5K|getRESDEFMinus|Start", [&] { return storeBytes(*e->deriveEvent(start, false, false)); }},
        {"Results|5K|getRESDEFMinus|NoSuchEvent", [] { return std::string("NAK"); }},
        // Records of a page: live and deleted as stored, zeros for one beyond the race.
        {"ReadRecs|1|4|2", [&] { return "ACK" + race.record(1) + race.record(4) + race.record(2); }},
        {"ReadRecs|3|9999",
         [&] { return "ACK" + race.record(3) + std::string(qvtest::SessionRace::kRecordLength, '\0'); }},
        {"ReadRecs", [] { return std::string("NAK"); }},
        {"ReadRecs|1|two", [] { return std::string("NAK"); }},
        {"ReadRecs|1|", [] { return std::string("NAK"); }},
        {"ReadRecs" +
             [] {
                 std::string numbers;
                 for (int i = 0; i <= protocol::kMostRecordsARequest; ++i) numbers += "|1";
                 return numbers;
             }(),
         [] { return std::string("NAK"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        const std::string expected = k.expected();
        ASSERT_TRUE(c.send(k.request));
        EXPECT_EQ(c.exact(expected.size()), expected);
        EXPECT_EQ(c.request("Ping"), "RUN5K") << "nothing sent beyond the reply";
    }
    stopRaceServer();
}

}  // namespace

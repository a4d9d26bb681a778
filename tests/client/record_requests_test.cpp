// The workstation's records over the link: RemoteRecordStore and the workstation's record
// engine against the real server on loopback (the server's data file and its own records
// seam are the reference), and the replies the real server never gives played by a
// scripted server: refusals, a reply cut short, a reply too long, counts out of range.

#include "client/core/client_backends.h"
#include "client/core/client_race_database.h"
#include "client/core/record_requests.h"
#include "client/core/tcp_client.h"
#include "core/protocol/record_replies.h"
#include "core/protocol/wire_ints.h"
#include "core/race_paths.h"
#include "core/version.h"
#include "racedb/browse_model.h"
#include "racedb/field_def.h"
#include "racedb/local_record_store.h"
#include "racedb/search_area.h"
#include "support/scripted_server_helpers.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/roles_table.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "timing/device_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using qvtest::plainLink;

using namespace std::chrono_literals;
using protocol::RoleRecord;
using qvtest::expectBytes;
using qvtest::PeerStep;
using qvtest::ScriptedServer;
using qvtest::sendBytes;
using qvtest::sessionRecord;

// The tests against a scripted server open no race, so they take the form straight from the
// fixtures.
const std::string kFixtureForm = std::string(QV_FIXTURES_DIR) + "/races/session/RUN5K.frm";
// Each record image has this fixed length, which is how the end of a record read is known: the
// image carries no terminator.
constexpr size_t kLength = qvtest::SessionRace::kRecordLength;

// A race open on the in-process server, and a workstation logged on to it.
class RemoteRecords : public ::testing::Test {
protected:
    // The order matters: the server is started on a race that is already open, and the workstation
    // connects only once the server listens. Without the wait the connection could be tried before
    // the port accepts anything.
    void SetUp() override {
        ASSERT_TRUE(race.open());
        port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
        // Over TLS, as the program links; a text without a closed form would wait this long:
        // every reply here has one.
        LinkOptions options;
        // Tests that measure time rely on this value: an answer well under two seconds shows that
        // the reply was recognised by its form and not by waiting.
        options.settleTime = 2s;
        link = std::make_unique<TCPClient>("127.0.0.1", port, options);
        ASSERT_TRUE(link->connected()) << link->lastError();
        LogonQuestions trusting;
        // The question is answered yes without looking at either text, because nobody sits at the
        // test to answer it.
        trusting.trustServer = [](const std::string&, const std::string&) { return true; };
        ASSERT_EQ(link->Hello(getVersionString(), "", trusting), TCPClient::LogonStatus::Ok);
        // The database is built on the link, so the link must outlive it. The form comes from the
        // race's own folder.
        database = std::make_unique<ClientRaceDatabase>(*link, race.path("frm"));
    }
    // The database goes before the link it uses, and both go before the server stops. GoogleTest
    // calls this even when SetUp stopped at a failed assertion, so either pointer may still be
    // null here; reset then does nothing.
    void TearDown() override {
        database.reset();
        link.reset();
        stopRaceServer();
        stopDeviceRows();
    }
    // The store under test: whatever is asked here goes through the link, while the member named
    // server answers the same calls inside the process.
    RecordStore& remote() { return database->records(); }

    qvtest::SessionRace race;
    int port = 0;
    // Declared before the database so that plain member destruction also takes the database away
    // first.
    std::unique_ptr<TCPClient> link;
    std::unique_ptr<ClientRaceDatabase> database;
    LocalRecordStore server;  // the server's own view of the same race
};

// Each change is made over the link and then checked in the data file or through the server's own
// store, so an answer that is merely consistent on the workstation does not pass.
TEST_F(RemoteRecords, ReadWriteAddDeleteAndUndeleteReachTheServersDataFile) {
    // Record numbers start at 0, so the count itself is the first number not in use. The steps
    // below use it as the place where an add must land and as the edge where a write must fail.
    int records = 0, live = 0, serverRecords = 0, serverLive = 0;
    ASSERT_EQ(remote().count(records, live), RecordStatus::Ok);
    ASSERT_EQ(server.count(serverRecords, serverLive), RecordStatus::Ok);
    EXPECT_EQ(records, serverRecords);
    EXPECT_EQ(live, serverLive);
    EXPECT_EQ(remote().recordLength(), static_cast<int>(kLength));

    std::string image;
    ASSERT_EQ(remote().read(1, image), RecordStatus::Ok);
    EXPECT_EQ(image, race.record(1));
    EXPECT_EQ(remote().read(records + 3, image), RecordStatus::OutOfRange);

    // A write keeps the record's live flag: a deleted record stays deleted, a live one live.
    const std::string mary = sessionRecord("102", "MARY JONES-SMITH", "F", "1991-03-04");
    // The first byte of an image is the flag, a blank for live and a backslash for deleted. The
    // image sent here claims to be deleted, and the server must ignore that byte and keep the
    // blank already in the file.
    ASSERT_EQ(remote().write(2, "\\" + mary.substr(1)), RecordStatus::Ok);
    EXPECT_EQ(race.record(2), " " + mary.substr(1));
    ASSERT_EQ(remote().write(2, mary), RecordStatus::Ok);
    EXPECT_EQ(race.record(2), mary);
    // The opposite case: record 4 is deleted in the fixture, and writing an image with a live flag
    // changes its text without bringing it back.
    ASSERT_EQ(remote().write(4, sessionRecord("104", "STILL GONE")), RecordStatus::Ok);
    EXPECT_EQ(race.record(4), "\\" + sessionRecord("104", "STILL GONE").substr(1));
    ASSERT_EQ(server.count(serverRecords, serverLive), RecordStatus::Ok);
    // Three writes with differing flags must leave the number of live records where it was.
    EXPECT_EQ(serverLive, live);
    EXPECT_EQ(remote().write(records + 3, mary), RecordStatus::OutOfRange);
    EXPECT_EQ(remote().write(records, mary), RecordStatus::OutOfRange) << "a write that keeps a flag adds nothing";

    int added = 0;
    const std::string newRunner = sessionRecord("106", "NEW RUNNER", "M");
    ASSERT_EQ(remote().add(newRunner, added), RecordStatus::Ok);
    // The add reports the number it used. With nobody else adding, that is the old count.
    EXPECT_EQ(added, records);
    EXPECT_EQ(race.record(added), newRunner);
    ASSERT_EQ(server.count(serverRecords, serverLive), RecordStatus::Ok);
    EXPECT_EQ(serverRecords, records + 1);
    EXPECT_EQ(serverLive, live + 1);

    // The whole image is kept, since the undelete below must restore the record byte for byte and
    // not just its flag.
    const std::string bob = race.record(5);
    char saved = 0;
    ASSERT_EQ(remote().remove(5, saved), RecordStatus::Ok);
    // The removal hands back the flag byte that stood there before it was overwritten with the
    // backslash.
    EXPECT_EQ(saved, bob[0]);
    EXPECT_EQ(race.record(5)[0], '\\');
    bool isLive = true;
    ASSERT_EQ(remote().isLive(5, isLive), RecordStatus::Ok);
    EXPECT_FALSE(isLive);
    int found = 0;
    int bib = 0, keyLength = 0;
    ASSERT_EQ(remote().firstSearchField(bib, keyLength), RecordStatus::Ok);
    // Bib keys are five wide and right-justified, so bib 105 is asked for as two blanks and "105".
    // A deleted record must no longer be found by its key.
    EXPECT_EQ(remote().search(bib, "  105", 0, true, found), RecordStatus::NotFound);
    ASSERT_EQ(remote().undelete(5, saved), RecordStatus::Ok);
    EXPECT_EQ(race.record(5), bob);
    // The link's settle time is 2 s. A search answer that had to wait it out would miss the
    // one-second limit below.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(remote().search(bib, "  105", 0, true, found), RecordStatus::Ok);
    EXPECT_EQ(found, 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(RemoteRecords, TheWorkstationsEngineReadsAndWritesThroughTheLink) {
    RecordEngine& engine = *database->mainDatabase();
    // findField gives the label and the field after it holds the data, so next is what the reads
    // and writes below need.
    FieldDef* name = engine.findField("Name")->next;
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(engine.ReadRec(3), 0);
    EXPECT_EQ(std::string(name->text, 13), "ANN SMITHERS ");
    // ReadRec returns 0 for success and 1 for a number beyond the race; the value is a status and
    // not a count.
    EXPECT_EQ(engine.ReadRec(99), 1);

    // strncpy with the field's length need not leave a zero byte at the end. The literal is padded
    // to twenty characters, so the rest of the name is overwritten with blanks and nothing of the
    // old text remains.
    std::strncpy(name->entryText, "ANN SMITHERS-LEE    ", static_cast<size_t>(name->length));
    ASSERT_TRUE(engine.WriteField(name, 3));
    EXPECT_EQ(qvtest::fieldOf(race.record(3), "Name"), "ANN SMITHERS-LEE");
    std::vector<char> buffer(static_cast<size_t>(name->length) + 1);
    // The two calls report in opposite senses: WriteField returns true when it worked,
    // ReadFieldBuffer returns false. The buffer has one byte more than the field for a terminator.
    ASSERT_FALSE(engine.ReadFieldBuffer(3, name, buffer.data()));
    EXPECT_EQ(std::string(buffer.data(), 16), "ANN SMITHERS-LEE");

    // WriteRec takes no field, only a record number, so the record is read first, one entry is
    // changed, and the record is then put back.
    ASSERT_EQ(engine.ReadRec(1, true), 0);
    std::strncpy(name->entryText, "JOHN Q SMITH        ", static_cast<size_t>(name->length));
    ASSERT_EQ(engine.WriteRec(1), 0);
    EXPECT_EQ(qvtest::fieldOf(race.record(1), "Name"), "JOHN Q SMITH");
    // The standard field is the data field, not the label that findField returns.
    EXPECT_EQ(database->standardField(StandardFieldKind::Sex), engine.findField("Sex")->next);
}

// A page of records comes in one exchange a page (of 60 records at most a request), each as
// the server's data file holds it, deleted ones included.
TEST_F(RemoteRecords, APageOfRecordsIsReadTogether) {
    int records = 0, live = 0;
    ASSERT_EQ(remote().count(records, live), RecordStatus::Ok);
    std::vector<int> page;
    // Steps of seven, wrapped into 1 to records - 1, give an unsorted list with repeats: with six
    // records it would begin 1, 3, 5, 2, 4. At 60 records a request, the 130 numbers need three
    // requests of 60, 60 and 10, so the joins between requests are tested too.
    for (int i = 0; i < 130; ++i) page.push_back(1 + (i * 7) % (records - 1));
    std::vector<std::string> images;
    ASSERT_EQ(remote().readMany(page, images), RecordStatus::Ok);
    ASSERT_EQ(images.size(), page.size());
    // The images must follow the order of the list asked for, including each repeat, and not the
    // order of the records in the file.
    for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(images[i], race.record(page[i])) << "record " << page[i];
    EXPECT_NE(std::find(page.begin(), page.end(), 4), page.end()) << "the deleted record is on the page";
    // An empty list is a success that also clears the images left from the call before.
    ASSERT_EQ(remote().readMany({}, images), RecordStatus::Ok);
    EXPECT_TRUE(images.empty());
    // One number outside the race fails the whole page, even though record 1 could be read. The
    // link must survive this, as a bad number is the caller's error and no fault in a reply.
    EXPECT_EQ(remote().readMany({1, records + 2}, images), RecordStatus::OutOfRange);
    EXPECT_EQ(remote().readMany({1, -1}, images), RecordStatus::OutOfRange);
    EXPECT_FALSE(link->lost());
}

// Searches, keys and indexes answer over the link as the server's own store answers them.
TEST_F(RemoteRecords, SearchesKeysAndIndexesAnswerAsTheServersOwnStore) {
    int bib = 0, keyLength = 0;
    ASSERT_EQ(remote().firstSearchField(bib, keyLength), RecordStatus::Ok);
    int serverBib = 0, serverKeyLength = 0;
    ASSERT_EQ(server.firstSearchField(serverBib, serverKeyLength), RecordStatus::Ok);
    EXPECT_EQ(bib, serverBib);
    EXPECT_EQ(keyLength, serverKeyLength);
    int nameField = 0;
    ASSERT_EQ(remote().fieldNumber("Name", nameField), RecordStatus::Ok);
    ++nameField;  // the data field after the label

    // Each question is put once to either store and flattens its answer into a string, so one
    // comparison serves lists, numbers, keys and flags alike.
    struct Case {
        const char* name;
        std::function<RecordStatus(RecordStore&, std::string&)> ask;
    };
    // Packs a list into bytes so that it can be compared, and joined to another, as a string.
    auto ints = [](const std::vector<int>& v) { return protocol::intArrayBytes(v); };
    const std::vector<Case> cases = {
        {"record index",
         [&](RecordStore& s, std::string& out) {
             std::vector<int> v;
             RecordStatus r = s.recordIndex(v);
             out = ints(v);
             return r;
         }},
        {"bib index",
         [&](RecordStore& s, std::string& out) {
             std::vector<int> v;
             RecordStatus r = s.bibIndex(v);
             out = ints(v);
             return r;
         }},
        {"sorted by name, up and down",
         [&](RecordStore& s, std::string& out) {
             // Both copies start from the same unsorted list, as the sort works in place. The
             // second sort runs only if the first succeeded, and its failure becomes the status of
             // the case.
             std::vector<int> up = {5, 1, 3, 2}, down = up;
             RecordStatus r = s.sortByField(nameField, false, up);
             if (r == RecordStatus::Ok) r = s.sortByField(nameField, true, down);
             out = ints(up) + ints(down);
             return r;
         }},
        {"search by prefix, wrapping",
         [&](RecordStore& s, std::string& out) {
             // The result starts at -1, which is no record number, so a store that left it
             // untouched would show in the text.
             int found = -1;
             RecordStatus r = s.search(nameField, "MARY", 3, true, found);
             out = std::to_string(found);
             return r;
         }},
        {"search of a list, deleted records passed over",
         [&](RecordStore& s, std::string& out) {
             int found = -1, again = -1;
             RecordStatus r = s.searchList(nameField, "gone", {5, 4, 1}, 0, true, found);
             // This search runs only when the first one found nothing. It starts at position 2 of
             // its list, not at record 2; had "gone" been found, the second number would stay at
             // -1.
             if (r == RecordStatus::NotFound) r = s.searchList(nameField, "jo", {5, 4, 1, 2}, 2, true, again);
             out = std::to_string(found) + " " + std::to_string(again);
             return r;
         }},
        {"exact key of the bib area",
         [&](RecordStore& s, std::string& out) {
             int found = -1;
             // An exact key needs its full width. With a key length of 5 this pads "103" with two
             // blanks.
             RecordStatus r = s.findKey(0, std::string(static_cast<size_t>(keyLength) - 3, ' ') + "103", found);
             out = std::to_string(found);
             return r;
         }},
        {"keys of records, one beyond the race",
         [&](RecordStore& s, std::string& out) {
             // Record 400 is not in the race, yet the call must still succeed and give the same
             // bytes as the server's store, so one stale number does not spoil a batch.
             return s.searchKeys(nameField, {3, 1, 400}, out);
         }},
        {"keys after the first", [&](RecordStore& s, std::string& out) { return s.keysAfterFirst(2, 5, out); }},
        {"entries with a bib",
         [&](RecordStore& s, std::string& out) {
             int assigned = -1;
             RecordStatus r = s.assignedCount(assigned);
             out = std::to_string(assigned);
             return r;
         }},
        {"records matching a prefix, all and one of each value",
         [&](RecordStore& s, std::string& out) {
             std::vector<int> all, distinct;
             // The same prefix is asked twice: first for all hits, then for one record of each
             // distinct value. The slash keeps the two lists apart in the joined text.
             RecordStatus r = s.matchingRecords(nameField, "J", false, all);
             if (r == RecordStatus::Ok) r = s.matchingRecords(nameField, "J", true, distinct);
             out = ints(all) + "/" + ints(distinct);
             return r;
         }},
        {"key of a record", [&](RecordStore& s, std::string& out) { return s.keyOf(2, 5, out); }},
        {"live flags",
         [&](RecordStore& s, std::string& out) {
             std::vector<uint8_t> live;
             RecordStatus r = s.liveFlags(live);
             out.assign(live.begin(), live.end());
             return r;
         }},
        {"a copy of the name keys",
         [&](RecordStore& s, std::string& out) {
             SearchArea copy;
             RecordStatus r = s.copyKeys(nameField, copy);
             // Each key is appended by its length, so nothing here depends on a terminator. The
             // status is tested in the loop condition so that a copy that failed is not read.
             for (int n = 0; n < 6 && r == RecordStatus::Ok; ++n) out.append(copy.key(n), copy.searchLength);
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string overLink, onServer;
        // The status is checked on both sides before the bytes are compared, and the last check
        // rules out two empty answers passing as equal.
        EXPECT_EQ(c.ask(remote(), overLink), RecordStatus::Ok);
        ASSERT_EQ(c.ask(server, onServer), RecordStatus::Ok);
        EXPECT_EQ(overLink, onServer);
        EXPECT_FALSE(overLink.empty());
    }
    // Field 99 does not exist in the form, so the sort must report that and not a general failure.
    std::vector<int> none = {1};
    EXPECT_EQ(remote().sortByField(99, false, none), RecordStatus::OutOfRange);
}

TEST_F(RemoteRecords, AWorkstationWriteAndAServerWriteBothEndInTheDataFile) {
    const std::string fromServer = sessionRecord("101", "JOHN SMITH SERVER", "M");
    const std::string fromDesk = sessionRecord("102", "MARY JONES DESK", "F");
    // The link's write runs on its own thread while this thread writes through the server's store,
    // so the two can overlap. They touch different records, and neither may undo the other's work.
    std::thread desk([&] { EXPECT_EQ(remote().write(2, fromDesk), RecordStatus::Ok); });
    EXPECT_EQ(server.write(1, fromServer), RecordStatus::Ok);
    // The join comes before any check, since until then the workstation's write may still be under
    // way.
    desk.join();
    EXPECT_EQ(race.record(1), fromServer);
    EXPECT_EQ(race.record(2), fromDesk);
    // Each sees the other's record.
    std::string image;
    ASSERT_EQ(remote().read(1, image), RecordStatus::Ok);
    EXPECT_EQ(image, fromServer);
    int found = 0, name = 0;
    ASSERT_EQ(server.fieldNumber("Name", name), RecordStatus::Ok);
    // The prefix reaches into "DESK", which only the new text contains. A hit therefore shows that
    // the search key followed the write, and not just the record in the file.
    ASSERT_EQ(server.search(name + 1, "MARY JONES D", 0, true, found), RecordStatus::Ok);
    EXPECT_EQ(found, 2);
}

// Two workstations adding at once: each add lands in a record of its own, none overwritten.
TEST_F(RemoteRecords, TwoWorkstationsAddingAtOnceLoseNoRecord) {
    LinkOptions options;
    options.settleTime = 2s;
    // The second workstation has a link and a database of its own, so the adds meet at the server
    // and not at a lock in one client.
    TCPClient otherLink("127.0.0.1", port, options);
    ASSERT_TRUE(otherLink.connected()) << otherLink.lastError();
    LogonQuestions trusting;
    trusting.trustServer = [](const std::string&, const std::string&) { return true; };
    ASSERT_EQ(otherLink.Hello(getVersionString(), "", trusting), TCPClient::LogonStatus::Ok);
    ClientRaceDatabase other(otherLink, race.path("frm"));
    int before = 0, live = 0;
    ASSERT_EQ(server.count(before, live), RecordStatus::Ok);

    constexpr int kEach = 40;
    // Both desks use the same bibs, 1000 to 1039, and differ only in the name, so the name tells
    // whose record it is. Each thread fills its own list and needs no lock for it.
    auto adder = [](RecordStore& records, const std::string& desk, std::vector<int>& added) {
        for (int i = 0; i < kEach; ++i) {
            int record = 0;
            const std::string image = sessionRecord(std::to_string(1000 + i), desk + " " + std::to_string(i));
            EXPECT_EQ(records.add(image, record), RecordStatus::Ok);
            added.push_back(record);
        }
    };
    std::vector<int> addedA, addedB;
    std::thread deskB([&] { adder(other.records(), "DESK B", addedB); });
    adder(remote(), "DESK A", addedA);
    deskB.join();

    int after = 0;
    ASSERT_EQ(server.count(after, live), RecordStatus::Ok);
    // Forty adds from each side must raise the count by 80; a record written over another would
    // leave it lower.
    EXPECT_EQ(after, before + 2 * kEach);
    // Every runner is in the data file, in the record its add reported.
    for (int i = 0; i < kEach; ++i) {
        // Had two adds been told the same number, one of these comparisons would fail, because the
        // names in the two images differ.
        EXPECT_EQ(race.record(addedA[static_cast<size_t>(i)]),
                  sessionRecord(std::to_string(1000 + i), "DESK A " + std::to_string(i)));
        EXPECT_EQ(race.record(addedB[static_cast<size_t>(i)]),
                  sessionRecord(std::to_string(1000 + i), "DESK B " + std::to_string(i)));
    }
    EXPECT_FALSE(link->lost());
    EXPECT_FALSE(otherLink.lost());
}

// Workstations of other versions add with a plain "WriteRec" at the count they were told.
// Both are told the same count before either writes: the server puts the second add after
// the first instead of over it.
TEST_F(RemoteRecords, OlderWorkstationsAddingAtTheSameCountBothKeepTheirRecord) {
    LinkOptions options;
    options.settleTime = 2s;
    TCPClient otherLink("127.0.0.1", port, options);
    ASSERT_TRUE(otherLink.connected()) << otherLink.lastError();
    LogonQuestions trusting;
    trusting.trustServer = [](const std::string&, const std::string&) { return true; };
    ASSERT_EQ(otherLink.Hello(getVersionString(), "", trusting), TCPClient::LogonStatus::Ok);
    int before = 0, live = 0;
    ASSERT_EQ(server.count(before, live), RecordStatus::Ok);

    // The count arrives as exactly four bytes. A failure gives -1, which cannot equal a real count
    // in the checks below.
    auto toldCount = [](TCPClient& desk) {
        return desk.exchange([](LinkExchange& ex) -> int {
            if (!ex.send("GetN_records")) return -1;
            std::optional<std::string> count = ex.receiveExact(4);
            return count ? protocol::readInt(count->data()) : -1;
        });
    };
    // The plain write has two steps, each with its own answer: the request is acknowledged, then
    // the image is sent and acknowledged. Both run inside one exchange, so no other request on
    // this link can slip in between them. Any answer but ACK gives false.
    auto plainWrite = [](TCPClient& desk, int n, const std::string& image) {
        return desk.exchange([&](LinkExchange& ex) {
            if (!ex.send("WriteRec|" + std::to_string(n))) return false;
            std::optional<std::string> ack = ex.receiveText(63, {"ACK", "NAK"});
            if (!ack || *ack != "ACK" || !ex.send(image)) return false;
            ack = ex.receiveText(63, {"ACK", "NAK"});
            return ack && *ack == "ACK";
        });
    };
    // Both counts are fetched before either write starts. Asking again in between would give the
    // second desk a new number and the collision under test would not arise.
    const int toldA = toldCount(*link), toldB = toldCount(otherLink);
    ASSERT_EQ(toldA, before);
    ASSERT_EQ(toldB, before);
    const std::string fromA = sessionRecord("3001", "OLD DESK A"), fromB = sessionRecord("3002", "OLD DESK B");
    bool storedB = false;
    // storedB is set on the other thread and read only after the join.
    std::thread deskB([&] { storedB = plainWrite(otherLink, toldB, fromB); });
    EXPECT_TRUE(plainWrite(*link, toldA, fromA));
    deskB.join();
    EXPECT_TRUE(storedB);

    int after = 0;
    ASSERT_EQ(server.count(after, live), RecordStatus::Ok);
    ASSERT_EQ(after, before + 2);
    std::vector<std::string> added = {race.record(before), race.record(before + 1)};
    // Either desk may reach the server first, so the order of the two records is open. Sorting
    // puts bib 3001 before 3002 whichever came first.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{fromA, fromB}));
    // A plain write below the count it was told stays an edit of that record.
    ASSERT_EQ(toldCount(*link), after);
    const std::string edited = sessionRecord("3001", "OLD DESK A EDITED");
    EXPECT_TRUE(plainWrite(*link, before, edited));
    EXPECT_EQ(race.record(before), edited);
    ASSERT_EQ(server.count(after, live), RecordStatus::Ok);
    EXPECT_EQ(after, before + 2);
}

// A list search and the live flags cost a few requests, not some for each record: the
// bytes the workstation sends pass a relay that counts them.
TEST_F(RemoteRecords, ListSearchesAndLiveFlagsAskTheServerAFewTimesNotOncePerRecord) {
    // With sixty more records, a search that asked once for each record would go far past the
    // limits of three and five requests.
    constexpr int kAdded = 60;
    for (int i = 0; i < kAdded; ++i) {
        int record = 0;
        ASSERT_EQ(server.add(sessionRecord(std::to_string(2000 + i), "ZED " + std::to_string(i)), record),
                  RecordStatus::Ok);
    }
    int nameField = 0;
    ASSERT_EQ(remote().fieldNumber("Name", nameField), RecordStatus::Ok);
    ++nameField;
    std::vector<int> all;
    ASSERT_EQ(server.recordIndex(all), RecordStatus::Ok);
    // Record 0 is put in front and the reversal moves it to the end, so a search that ignored the
    // order of the list could give another answer than the server's store.
    all.insert(all.begin(), 0);
    std::reverse(all.begin(), all.end());

    qvtest::Relay relay(port);
    // The requests are counted by their words in the bytes that pass the relay, so this link must
    // send them readable.
    TCPClient counted("127.0.0.1", relay.port(), plainLink());
    ASSERT_EQ(counted.Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok) << counted.lastError();
    ClientRaceDatabase desk(counted, race.path("frm"));
    // Remembers how much had been sent before the call and counts request words only in what came
    // after. The words are also found inside longer ones: "CreateIndex" counts "ReCreateIndex",
    // and "GetN_" covers both counts.
    auto requestsFor = [&](const std::function<void()>& ask) {
        const size_t before = relay.sent().size();
        ask();
        const std::string sent = relay.sent().substr(before);
        size_t n = 0;
        for (const char* word : {"ReadRec|", "getSearchData|", "SearchIndex|", "CreateIndex", "GetN_"})
            for (size_t at = sent.find(word); at != std::string::npos; at = sent.find(word, at + 1)) ++n;
        return n;
    };
    struct Search {
        const char* name;
        std::string prefix;
        int position;
        bool wrap;
    };
    // The positions are places in the list. Together the rows cover a wrap past the end, a miss
    // that has to go through the whole list, and a start in the middle that may not go back.
    const std::vector<Search> searches = {
        {"the last of the list, wrapping", "JOHN", 3, true},
        {"no hit", "NOBODY", 0, true},
        {"no hit without wrapping", "ZED 1", 40, false},
        {"the blank key the browser starts at", "          ", 0, false},
    };
    for (const Search& c : searches) {
        SCOPED_TRACE(c.name);
        int overLink = -1, onServer = -1;
        RecordStatus linked = RecordStatus::Failed;
        const size_t requests = requestsFor(
            [&] { linked = desk.records().searchList(nameField, c.prefix, all, c.position, c.wrap, overLink); });
        // The expected status is whatever the server's own store reports, so a search without a
        // hit passes when both sides say so.
        EXPECT_EQ(linked, server.searchList(nameField, c.prefix, all, c.position, c.wrap, onServer));
        EXPECT_EQ(overLink, onServer);
        EXPECT_LE(requests, 3u) << "for " << all.size() << " records";
    }
    std::vector<uint8_t> overLink, onServer;
    // The flags of the whole race are allowed five requests, with more than sixty records in it.
    EXPECT_LE(requestsFor([&] { EXPECT_EQ(desk.records().liveFlags(overLink), RecordStatus::Ok); }), 5u);
    ASSERT_EQ(server.liveFlags(onServer), RecordStatus::Ok);
    EXPECT_EQ(overLink, onServer);
    EXPECT_FALSE(counted.lost());
}

// The server judges each write by the role: a refused write is a failure the caller sees,
// and the data file stays as it was.
TEST(RemoteRecordRights, AWriteTheRoleMayNotMakeFailsAndChangesNothing) {
    // This test builds its own server because the accounts and roles must be in the race folder
    // before anyone logs on; the shared setup has neither file.
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    RoleRecord desk = RoleRecord::withoutRights("Desk");
    desk.browse = {0, 1, 1, 0};  // may read and edit, neither add nor delete
    race.write("QVClients.xml", clientsFileText({{"desk1", hashPassword("Secret1", 1000), "Desk"}}));
    race.write("QVRoles.xml", rolesFileText({desk}));
    const int port = qvtest::freeTcpPort();
    startRaceServer(race.master(), port);
    ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    {
        // The inner block ends the database and the link before the server is stopped below.
        TCPClient link("127.0.0.1", port, plainLink());
        LogonQuestions person;
        // The name must match an entry of the clients file, whose role then decides each request.
        // Returning true goes on with the log-on.
        person.askLogon = [](std::string& name, std::string& password) {
            name = "desk1";
            password = "Secret1";
            return true;
        };
        ASSERT_EQ(link.Hello(getVersionString(), "", person), TCPClient::LogonStatus::Ok);
        ClientRaceDatabase database(link, race.path("frm"));
        RecordStore& records = database.records();
        // The whole file is kept, so that a refused request which changed a flag, a count or a
        // single byte anywhere would show.
        const std::string before = race.file("RUN5K.DTA");
        char saved = 0;
        int added = 0;
        EXPECT_EQ(records.remove(1, saved), RecordStatus::Failed);
        EXPECT_EQ(records.add(sessionRecord("107", "NOT ALLOWED"), added), RecordStatus::Failed);
        // Nor may it add an unknown runner from the results editor.
        std::string unknown = "777";
        EXPECT_EQ(records.addRunner(unknown, "", added), RecordStatus::Failed);
        EXPECT_EQ(race.file("RUN5K.DTA"), before);
        const std::string edited = sessionRecord("101", "JOHN EDITED", "M");
        // Editing is within the role. That it works straight after three refusals shows that a
        // refusal neither closes the link nor leaves half an exchange behind.
        EXPECT_EQ(records.write(1, edited), RecordStatus::Ok);
        EXPECT_EQ(race.record(1), edited);
        EXPECT_FALSE(link.lost());
    }
    stopRaceServer();
    stopDeviceRows();
}

// A device thread and the window thread share the link: each exchange stays whole.
TEST_F(RemoteRecords, ThreadsSharingTheLinkEachGetTheirOwnReplies) {
    // Counted across three threads, so it has to be atomic. The threads only count mismatches, and
    // the one check is made after both joins.
    std::atomic<int> wrong{0};
    auto reader = [&](std::vector<int> numbers) {
        std::vector<std::string> expected;
        // The expected images are taken from the data file beforehand, so the loop compares what
        // the link returns with something that never passed over it.
        for (int n : numbers) expected.push_back(race.record(n));
        std::string image;
        for (int i = 0; i < 300; ++i) {
            // Each reader alternates between its own two records, and no record belongs to two
            // readers. A reply handed to the wrong thread therefore always differs from the image
            // expected.
            const size_t k = static_cast<size_t>(i) % numbers.size();
            if (remote().read(numbers[k], image) != RecordStatus::Ok || image != expected[k]) ++wrong;
        }
    };
    std::thread device(reader, std::vector<int>{1, 2});
    std::thread window(reader, std::vector<int>{3, 5});
    // The test's own thread is the third reader, so all three compete for the link.
    reader({4, 0});
    device.join();
    window.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(link->lost());
}

// ---- Replies the real server never gives ----

std::vector<PeerStep> loggedOn(std::vector<PeerStep> then) {
    // Puts the log-on in front of a script, since each link says Hello first. The silence at the
    // end outlasts the 700 ms the fault cases wait, so a reply cut short is judged by that wait
    // while the peer still says nothing.
    std::vector<PeerStep> steps = {expectBytes("Hello|" + getVersionString()), sendBytes("RUN5K")};
    steps.insert(steps.end(), then.begin(), then.end());
    steps.push_back(qvtest::silence(900));
    return steps;
}

// Builds images without a running race: record 1 has bib 101, record 2 has bib 102, and so on.
std::string fixtureRecord(int n) {
    return n == 1 ? sessionRecord("101", "JOHN SMITH", "M") : sessionRecord(std::to_string(100 + n), "RUNNER");
}

// One fault: the requests the peer expects with the replies it plays, the call that provokes them,
// and what the caller must see. The wording and order of the requests are checked as well as the
// outcome.
struct FaultCase {
    const char* name;
    std::vector<PeerStep> transcript;
    std::function<RecordStatus(RecordStore&)> ask;
    RecordStatus status;
    bool lost;  // the link is given up
};

// The table separates two outcomes. A refusal in proper form fails that one request and the link
// goes on. A reply of the wrong shape leaves it unclear where the next reply would begin, so the
// link is given up, the caller gets Unavailable and the handler is told once.
TEST(RemoteRecordFaults, RefusalsFailAndMisshapenRepliesGiveTheLinkUpOnce) {
    const std::string john = fixtureRecord(1);
    LocalRecordStore unused;
    // Only the form is wanted here, to learn the field number. The engine needs a store to be
    // built, but no record is read through this one.
    RecordEngine form(kFixtureForm, unused);
    const std::string name = std::to_string(form.findField("Name")->next->entryNumber);
    // The request carries the field, the start, the prefix and 1 for wrapping, which matches the
    // arguments searchJohn passes.
    const std::string srch = "Enter|Srch|" + name + "|0|JOHN|1";
    auto searchJohn = [&](RecordStore& s) {
        int found = 0;
        return s.search(std::stoi(name), "JOHN", 0, true, found);
    };
    auto read1 = [](RecordStore& s) {
        std::string image;
        return s.read(1, image);
    };
    auto write1 = [&](RecordStore& s) { return s.write(1, john); };
    auto add1 = [&](RecordStore& s) {
        int added = 0;
        return s.add(john, added);
    };
    auto index = [](RecordStore& s) {
        std::vector<int> v;
        return s.recordIndex(v);
    };
    auto matchMa = [&](RecordStore& s) {
        std::vector<int> hits;
        return s.matchingRecords(std::stoi(name), "MA", false, hits);
    };
    auto count = [](RecordStore& s) {
        int r = 0, l = 0;
        return s.count(r, l);
    };
    auto addRunner777 = [](RecordStore& s) {
        int added = 0;
        const RecordStatus status = s.addRunner("777", "", added);
        // A failed add must leave 0 in the number, so the caller cannot take a refusal for a new
        // record.
        EXPECT_EQ(added, status == RecordStatus::Ok ? 6 : 0);
        return status;
    };
    // The second write shows whether the workstation remembers that the server lacks the mark: the
    // script then expects no second "keep" request.
    auto writeTwice = [&](RecordStore& s) {
        RecordStatus status = s.write(1, john);
        return status == RecordStatus::Ok ? s.write(1, john) : status;
    };
    // The second page asks for the same records in reverse, and in the script without pages it
    // must go straight to single reads. After a failure no images may be left, not even the one
    // that arrived whole.
    auto readPageTwice = [](RecordStore& s) {
        std::vector<std::string> images;
        RecordStatus status = s.readMany({1, 2}, images);
        if (status == RecordStatus::Ok) status = s.readMany({2, 1}, images);
        EXPECT_EQ(images.size(), status == RecordStatus::Ok ? 2u : 0u);
        return status;
    };
    const std::string mary = fixtureRecord(2);
    const std::string deletedJohn = "\\" + john.substr(1);
    // A refused write is followed by a read of that record to learn why. A real image means the
    // refusal stands and gives Failed; an image of zero bytes means the server holds no such
    // record and gives OutOfRange. After a refusal of the "keep" request itself, the same read
    // supplies the flag byte, which goes into the image of a plain write. That is why the script
    // then expects the deleted form of the image although the caller sent a live one.
    const std::vector<FaultCase> cases = {
        {"a NAK to the image",
         loggedOn({expectBytes("WriteRec|1|keep"), sendBytes("ACK"), expectBytes(john), sendBytes("NAK"),
                   expectBytes("ReadRec|1"), sendBytes(john)}),
         write1, RecordStatus::Failed, false},
        {"a NAK to the image of a record the server does not hold",
         loggedOn({expectBytes("WriteRec|1|keep"), sendBytes("ACK"), expectBytes(john), sendBytes("NAK"),
                   expectBytes("ReadRec|1"), sendBytes(std::string(kLength, '\0'))}),
         write1, RecordStatus::OutOfRange, false},
        {"a NAK to the request and to the plain write",
         loggedOn({expectBytes("WriteRec|1|keep"), sendBytes("NAK"), expectBytes("ReadRec|1"), sendBytes(john),
                   expectBytes("WriteRec|1"), sendBytes("NAK")}),
         write1, RecordStatus::Failed, false},
        {"an answer other than ACK",
         loggedOn({expectBytes("WriteRec|1|keep"), sendBytes("ACK"), expectBytes(john), sendBytes("ACKNOWLEDGED")}),
         write1, RecordStatus::Unavailable, true},
        {"a server without the keep mark: the flag read and kept, and so from then on",
         loggedOn({expectBytes("WriteRec|1|keep"), sendBytes("NAK"), expectBytes("ReadRec|1"), sendBytes(deletedJohn),
                   expectBytes("WriteRec|1"), sendBytes("ACK"), expectBytes(deletedJohn), sendBytes("ACK"),
                   expectBytes("ReadRec|1"), sendBytes(john), expectBytes("WriteRec|1"), sendBytes("ACK"),
                   expectBytes(john), sendBytes("ACK")}),
         writeTwice, RecordStatus::Ok, false},
        {"a page in one exchange", loggedOn({expectBytes("ReadRecs|1|2"), sendBytes("ACK" + john + mary)}),
         [&](RecordStore& s) {
             // The reply is ACK followed at once by the images, with nothing between them. The
             // number of records asked for fixes its length, so one byte more or an image too few
             // makes the reply unusable.
             std::vector<std::string> images;
             const RecordStatus status = s.readMany({1, 2}, images);
             EXPECT_EQ(images, (std::vector<std::string>{john, mary}));
             return status;
         },
         RecordStatus::Ok, false},
        {"the browser's page in one exchange", loggedOn({expectBytes("ReadRecs|2|1"), sendBytes("ACK" + mary + john)}),
         [&](RecordStore& s) {
             // The first request in the script is the page itself, so opening the model on a given
             // list must ask nothing. Forty rows are wanted but the list has two, and they come in
             // list order: 2, then 1.
             BrowseModel model(s, browseColumns(form.form));
             const std::vector<int> list{2, 1};
             EXPECT_EQ(model.open(&list, -1), RecordStatus::Ok);
             std::vector<std::pair<int, std::string>> rows;
             const RecordStatus status = model.readRows(40, rows);
             EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{{2, mary}, {1, john}}));
             return status;
         },
         RecordStatus::Ok, false},
        {"a server without pages: one ReadRec a record, and so from then on",
         loggedOn({expectBytes("ReadRecs|1|2"), sendBytes("NAK"), expectBytes("ReadRec|1"), sendBytes(john),
                   expectBytes("ReadRec|2"), sendBytes(mary), expectBytes("ReadRec|2"), sendBytes(mary),
                   expectBytes("ReadRec|1"), sendBytes(john)}),
         readPageTwice, RecordStatus::Ok, false},
        {"a page with a record the server could not read",
         loggedOn({expectBytes("ReadRecs|1|2"), sendBytes("ACK" + john + std::string(kLength, '\0'))}),
         readPageTwice, RecordStatus::OutOfRange, false},
        {"a page cut short", loggedOn({expectBytes("ReadRecs|1|2"), sendBytes("ACK" + john)}), readPageTwice,
         RecordStatus::Unavailable, true},
        {"a page too long", loggedOn({expectBytes("ReadRecs|1|2"), sendBytes("ACK" + john + mary + "X")}),
         readPageTwice, RecordStatus::Unavailable, true},
        {"a page answered neither ACK nor NAK", loggedOn({expectBytes("ReadRecs|1|2"), sendBytes(john + mary)}),
         readPageTwice, RecordStatus::Unavailable, true},
        {"a record read refused", loggedOn({expectBytes("ReadRec|1"), sendBytes("NAK")}), read1,
         RecordStatus::Failed, false},
        {"a record whose image begins as a refusal",
         loggedOn({expectBytes("ReadRec|1"), sendBytes("NAK" + john.substr(3))}), read1, RecordStatus::Ok, false},
        {"a record cut short", loggedOn({expectBytes("ReadRec|1"), sendBytes(john.substr(0, 30))}), read1,
         RecordStatus::Unavailable, true},
        {"a record too long", loggedOn({expectBytes("ReadRec|1"), sendBytes(john + "EXTRA")}), read1,
         RecordStatus::Unavailable, true},
        {"a record split over receives",
         loggedOn({expectBytes("ReadRec|1"), sendBytes(john.substr(0, 20)), qvtest::pause(150),
                   sendBytes(john.substr(20))}),
         read1, RecordStatus::Ok, false},
        {"a count beyond any race", loggedOn({expectBytes("GetN_records"), sendBytes(protocol::intBytes(0x7FFFFFF0))}),
         count, RecordStatus::Unavailable, true},
        {"a negative count", loggedOn({expectBytes("GetN_records"), sendBytes(protocol::intBytes(-4))}), count,
         RecordStatus::Unavailable, true},
        {"an index entry beyond the records",
         loggedOn({expectBytes("GetN_records"), sendBytes(protocol::intBytes(3)), expectBytes("CreateIndex"),
                   sendBytes(protocol::intArrayBytes(std::vector<int>{2, 9, 0}))}),
         index, RecordStatus::Unavailable, true},
        {"an index of the server's count",
         loggedOn({expectBytes("GetN_records"), sendBytes(protocol::intBytes(4)), expectBytes("CreateIndex"),
                   sendBytes(protocol::intArrayBytes(std::vector<int>{3, 1, 0, 0}))}),
         index, RecordStatus::Ok, false},
        {"a search refused",
         loggedOn({expectBytes(srch), sendBytes("NAK")}), searchJohn,
         RecordStatus::Failed, false},
        {"a search answer that is no number",
         loggedOn({expectBytes(srch), sendBytes("ACK|JOHN")}), searchJohn,
         RecordStatus::Unavailable, true},
        {"no search hits",
         loggedOn({expectBytes("Enter|dbSearchIndex|" + name + "|MA|2"), sendBytes(protocol::intBytes(0))}),
         matchMa, RecordStatus::Ok, false},
        {"more search hits than the server sends",
         loggedOn({expectBytes("Enter|dbSearchIndex|" + name + "|MA|2"), sendBytes(protocol::intBytes(251))}),
         matchMa, RecordStatus::Unavailable, true},
        {"a search hit beyond any race",
         loggedOn({expectBytes("Enter|dbSearchIndex|" + name + "|MA|2"), sendBytes(protocol::intBytes(1)),
                   expectBytes("ACK"), sendBytes(protocol::intBytes(0x7FFFFFF0))}),
         matchMa, RecordStatus::Unavailable, true},
        {"a sort refused after the records",
         loggedOn({expectBytes("ReCreateIndex|" + name + "|2"), sendBytes("ACK"),
                   expectBytes(protocol::intArrayBytes(std::vector<int>{1, 2})), sendBytes("NAK")}),
         [&](RecordStore& s) {
             // The sort sends the field and the number of records, waits for ACK, then sends the
             // numbers themselves. A refusal at that second step concerns the list, so it is
             // reported as OutOfRange and the link stays.
             std::vector<int> v = {1, 2};
             return s.sortByField(std::stoi(name), false, v);
         },
         RecordStatus::OutOfRange, false},
        {"an add another workstation made first: asked again",
         loggedOn({expectBytes("GetN_records"), sendBytes(protocol::intBytes(6)), expectBytes("WriteRec|6|add"),
                   sendBytes("ACK"), expectBytes(john), sendBytes("NAK"), expectBytes("GetN_records"),
                   sendBytes(protocol::intBytes(7)), expectBytes("WriteRec|7|add"), sendBytes("ACK"),
                   expectBytes(john), sendBytes("ACK")}),
         add1, RecordStatus::Ok, false},
        {"an add refused at the end: a failure",
         loggedOn({expectBytes("GetN_records"), sendBytes(protocol::intBytes(6)), expectBytes("WriteRec|6|add"),
                   sendBytes("ACK"), expectBytes(john), sendBytes("NAK"), expectBytes("GetN_records"),
                   sendBytes(protocol::intBytes(6))}),
         add1, RecordStatus::Failed, false},
        {"a server without the add mark: the plain write",
         loggedOn({expectBytes("GetN_records"), sendBytes(protocol::intBytes(6)), expectBytes("WriteRec|6|add"),
                   sendBytes("NAK"), expectBytes("WriteRec|6"), sendBytes("ACK"), expectBytes(john),
                   sendBytes("ACK")}),
         add1, RecordStatus::Ok, false},
        // A runner a device read: the server's number, and never record 0 for one not added.
        {"a runner added by the server", loggedOn({expectBytes("put_db|777||"), sendBytes(protocol::intBytes(6))}),
         addRunner777, RecordStatus::Ok, false},
        {"a runner the server did not add", loggedOn({expectBytes("put_db|777||"), sendBytes(protocol::intBytes(0))}),
         addRunner777, RecordStatus::Failed, false},
        {"a runner the server could not write",
         loggedOn({expectBytes("put_db|777||"), sendBytes(protocol::intBytes(-1))}), addRunner777,
         RecordStatus::Failed, false},
        {"a runner refused", loggedOn({expectBytes("put_db|777||"), sendBytes("NAK")}), addRunner777,
         RecordStatus::Failed, false},
        {"a bib that would change the request's fields", loggedOn({}),
         [](RecordStore& s) {
             // The bar separates the fields of a request, so this bib would be read as two. The
             // call must fail before anything is sent, and so the script expects no request after
             // the log-on.
             int added = 0;
             return s.addRunner("7|7", "", added);
         },
         RecordStatus::OutOfRange, false},
        {"a reply that never comes", {expectBytes("Hello|" + getVersionString()), sendBytes("RUN5K"),
                                      expectBytes("ReadRec|1"), qvtest::silence(2500)},
         read1, RecordStatus::Unavailable, true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer(c.transcript, false);
        // The 700 ms limit the wait for a reply that stays incomplete, which keeps the cases that
        // lose the link short.
        TCPClient link("127.0.0.1", peer.port(), plainLink(700ms));
        ASSERT_EQ(link.Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok);
        int told = 0;
        // The handler is set after the log-on, so it counts only a loss caused by the request
        // under test.
        link.setLostHandler([&](const std::string&) { ++told; });
        ClientRaceDatabase database(link, kFixtureForm);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.ask(database.records()), c.status);
        // Even the reply that never comes must be given up within this time, although its peer
        // stays silent for 2.5 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(link.lost(), c.lost);
        if (c.lost) {
            // Later requests fail at once, sending nothing, and nobody is told again.
            const std::string sent = peer.received();
            EXPECT_EQ(read1(database.records()), RecordStatus::Unavailable);
            EXPECT_EQ(peer.received(), sent);
        }
        // Checked after the second request too, so a lost link that told its handler again would
        // give 2 here.
        EXPECT_EQ(told, c.lost ? 1 : 0);
        // An empty text means the peer saw its script followed; otherwise it says where the two
        // parted.
        EXPECT_EQ(peer.finish(), "");
    }
}

// The cap on counts: a count of a million is taken and the next question asked; one more is
// no count, and the workstation asks nothing further.
TEST(RemoteRecordFaults, ACountOverTheCapIsRefusedAndAsksNothingMore) {
    struct Case {
        int told;
        RecordStatus status;
    };
    const Case cases[] = {{protocol::kMaxRecordCount, RecordStatus::Ok},
                          {protocol::kMaxRecordCount + 1, RecordStatus::Unavailable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        // Both rows get the same script, including the answer to the second question. Whether that
        // question is asked at all is what tells the two rows apart.
        ScriptedServer peer({expectBytes("Hello|" + getVersionString()), sendBytes("RUN5K"),
                             expectBytes("GetN_records"), sendBytes(protocol::intBytes(c.told)),
                             expectBytes("GetN_competitors"), sendBytes(protocol::intBytes(5)), qvtest::silence(600)},
                            false);
        TCPClient link("127.0.0.1", peer.port(), plainLink(700ms));
        ASSERT_EQ(link.Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok);
        ClientRaceDatabase database(link, kFixtureForm);
        int records = 0, live = 0;
        EXPECT_EQ(database.records().count(records, live), c.status);
        if (c.status == RecordStatus::Ok) {
            EXPECT_EQ(records, c.told);
            EXPECT_EQ(peer.finish(), "");
        } else {
            // The result is not checked here: the script still waits for a question that must not
            // come, so it cannot have been played to its end.
            peer.finish();
            EXPECT_EQ(peer.received().find("GetN_competitors"), std::string::npos)
                << "asked on past a count over the cap";
        }
    }
}

// The race open installs the records and the main database over the link.
TEST(RemoteRecordBackends, TheInstalledSeamsAskTheServer) {
    const std::string john = fixtureRecord(1), second = fixtureRecord(2);
    ScriptedServer peer(
        loggedOn({expectBytes("ReadRec|1"), sendBytes(john), expectBytes("ReadRec|2"), sendBytes(second)}), false);
    TCPClient link("127.0.0.1", peer.port(), plainLink(2s));
    ASSERT_EQ(link.Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok);
    // The folder and the name are globals that other tests read too, so their values are kept and
    // put back at the end.
    const std::string folder = raceFolder, name = raceName;
    raceFolder = std::string(QV_FIXTURES_DIR) + "/races/session/";
    raceName = "RUN5K";
    installClientRecords(link);
    // The address is kept only to be compared after the removal, when recordStore() must give
    // another store. The old one is not used again.
    RecordStore* installed = &recordStore();
    std::string image;
    EXPECT_EQ(recordStore().read(1, image), RecordStatus::Ok);
    EXPECT_EQ(image, john);
    RecordEngine* engine = raceDatabase().mainDatabase();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ReadRec(2), 0);
    // Packing the fields of the engine again must give the bytes that came over the link, so
    // nothing is lost between image and fields.
    EXPECT_EQ(engine->packRecord(), second);
    removeClientRecords();
    EXPECT_NE(&recordStore(), installed);
    // A form that cannot be read installs nothing: no race is open here.
    raceName = "MISSING";
    // The form of this name does not exist. The calls below must still be answered, with
    // Unavailable and a null database, and must not reach a store left from the first install.
    installClientRecords(link);
    int records = 0, live = 0;
    EXPECT_EQ(recordStore().count(records, live), RecordStatus::Unavailable);
    EXPECT_EQ(raceDatabase().mainDatabase(), nullptr);
    removeClientRecords();
    raceFolder = folder;
    raceName = name;
    EXPECT_EQ(peer.finish(), "");
}

}  // namespace

namespace {

// The race's form and validation, as the race open fetched them, give the key widths; the
// workstation writes nothing into the race folder.
TEST(RemoteRecordForm, KeyWidthsFollowTheValidationFileAndNothingIsConverted) {
    struct Case {
        const char* name;
        // Null and an empty file are different cases: with null the file is not created, and the
        // last check expects it still to be absent.
        const char* validation;  // null: no val.xml
        int nameKeyWidth;
    };
    static const Case cases[] = {
        {"max_search_length 5",
         "<fields>\n\t<field name=\"Name\">\n\t\t<max_search_length>5</max_search_length>\n\t</field>\n</fields>\n", 5},
        {"no validation file", nullptr, 20},
    };
    // Nothing was set up to listen on this port, so the field numbers and key widths below must
    // come from the files alone.
    TCPClient nowhere("127.0.0.1", qvtest::freeTcpPort(), plainLink(1s));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        std::filesystem::copy(kFixtureForm, dir.path() / "RUN5K.frm");
        if (c.validation) qvtest::writeFile(dir.path() / "RUN5K.val.xml", c.validation);
        const std::string folder = raceFolder, name = raceName;
        raceFolder = dir.path().string() + "/";
        raceName = "RUN5K";
        {
            // The database is made inside a block so that it is gone before the globals are put
            // back and the folder is removed. It is created after the files are in place, as it
            // takes the key widths from them.
            ClientRaceDatabase database(nowhere, raceFolder + "RUN5K.frm");
            int nameField = 0, width = 0;
            ASSERT_EQ(database.records().fieldNumber("Name", nameField), RecordStatus::Ok);
            EXPECT_EQ(database.records().searchLength(nameField + 1, width), RecordStatus::Ok);
            // With the limit the name key is cut to 5 characters; without a validation file it is
            // the 20 of the default.
            EXPECT_EQ(width, c.nameKeyWidth);
            // Area 0 is the bib. Its key stays five wide and right-justified in both rows, so a
            // limit set on the name does not touch it.
            RecordStore::KeyForm bib;
            ASSERT_EQ(database.records().keyForm(0, bib), RecordStatus::Ok);
            EXPECT_EQ(bib.length, 5);
            EXPECT_TRUE(bib.rightJustified);
        }
        raceFolder = folder;
        raceName = name;
        // The file exists afterwards exactly when the test wrote it, so opening the form has
        // created no validation file of its own.
        EXPECT_EQ(std::filesystem::exists(dir.path() / "RUN5K.val.xml"), c.validation != nullptr);
    }
}

}  // namespace

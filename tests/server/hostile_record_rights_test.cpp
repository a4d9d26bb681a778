// Workstations that send the record requests QVClient never sends, or sends with rights its
// role lacks: the counts of the open race and the entrants' text stay as the records are.

#include "core/protocol/wire_ints.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using protocol::RoleRecord;
using qvtest::RawClient;

class RecordRightsOverTheWire : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        RoleRecord adder = RoleRecord::withoutRights("Adder");
        adder.enter.access = adder.enter.create = 1;
        RoleRecord deleter = RoleRecord::withoutRights("Deleter");
        deleter.browse.access = deleter.browse.remove = 1;
        RoleRecord editor = RoleRecord::withoutRights("Editor");
        editor.browse.access = editor.browse.edit = editor.browse.remove = 1;
        race.write("QVClients.xml", clientsFileText({{"adder", hashPassword("Add", 1000), "Adder"},
                                                     {"deleter", hashPassword("Del", 1000), "Deleter"},
                                                     {"editor", hashPassword("Edit", 1000), "Editor"}}));
        race.write("QVRoles.xml", rolesFileText({adder, deleter, editor}));
        const int port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
        const std::map<std::string, std::string> passwords = {{"adder", "Add"}, {"deleter", "Del"}, {"editor", "Edit"}};
        for (const char* name : {"adder", "deleter", "editor"}) {
            clients[name] = std::make_unique<RawClient>(port);
            ASSERT_EQ(qvtest::logOn(*clients[name], name, passwords.at(name)), "RUN5K") << name;
        }
    }

    static int number(const std::string& reply) {
        return reply.size() == 4 ? protocol::readInt(reply.data()) : -1;
    }

    // "WriteRec|..." with the image: the two answers.
    static std::string writeRec(RawClient& c, const std::string& request, const std::string& image) {
        const std::string first = c.request(request);
        if (first != "ACK") return first;
        return "ACK," + c.request(image);
    }

    qvtest::SessionRace race;
    std::map<std::string, std::unique_ptr<RawClient>> clients;
};

// No role lowers the record count or the count of live records: the entrants past a lowered
// count would vanish from every index and reads, and the next add would land on one of them.
// A count is taken only as it stands; records are added at the real end.
TEST_F(RecordRightsOverTheWire, NoCountHidesEntrantsAndAnAddNeverOverwritesOne) {
    RawClient& adder = *clients["adder"];
    RawClient& editor = *clients["editor"];
    const int records = number(adder.request("GetN_records"));
    const int live = number(adder.request("GetN_competitors"));
    ASSERT_EQ(records, 6);
    ASSERT_EQ(live, 5) << "records 0 to 5 but the deleted 4";
    const std::string data = race.file("RUN5K.DTA");
    struct Probe {
        RawClient& c;
        std::string request;
        const char* reply;
    };
    const Probe probes[] = {
        {adder, "SetN_records|1", "NAK"},
        {adder, "SetN_records|" + std::to_string(records - 1), "NAK"},
        {adder, "SetN_records|" + std::to_string(records + 1), "NAK"},
        {editor, "SetN_competitors|3", "NAK"},
        {editor, "SetN_competitors|0", "NAK"},
        {editor, "SetN_competitors|" + std::to_string(live + 1), "NAK"},
        {adder, "SetN_records|" + std::to_string(records), "ACK"},
        {editor, "SetN_competitors|" + std::to_string(live), "ACK"},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.request);
        EXPECT_EQ(p.c.request(p.request), p.reply);
        EXPECT_EQ(number(editor.request("GetN_records")), records);
        EXPECT_EQ(number(editor.request("GetN_competitors")), live);
    }
    editor.send("ReadRec|5");
    EXPECT_EQ(editor.exact(qvtest::SessionRace::kRecordLength), race.record(5));

    // The adder's next add goes past the last record; every entrant keeps its text.
    const std::string added = qvtest::sessionRecord("777", "ADDERWROTE WEI");
    EXPECT_EQ(writeRec(adder, "WriteRec|" + std::to_string(records) + "|add", added), "ACK,ACK");
    EXPECT_EQ(race.file("RUN5K.DTA"), data + added);
    EXPECT_EQ(number(editor.request("GetN_records")), records + 1);
    EXPECT_EQ(number(editor.request("GetN_competitors")), live + 1);
}

// A role that may delete but not edit marks the record deleted and keeps its text, whatever
// text its deleted image carries; with the edit right the image is written as sent. Neither
// right lets the other's change through.
TEST_F(RecordRightsOverTheWire, TheDeleteRightAloneKeepsTheRecordsText) {
    const std::string mary = race.record(2);
    const std::string changed = "\\" + qvtest::sessionRecord("102", "MARY CHANGED").substr(1);
    std::string deletedAsStored = mary;
    deletedAsStored[0] = '\\';
    struct Case {
        const char* what;
        const char* logon;
        int record;
        std::string image;
        const char* reply;
        std::string stored;  // record `record` afterwards
    };
    const Case cases[] = {
        {"a live record's text changed by the delete right", "deleter", 1,
         qvtest::sessionRecord("101", "JOHN CHANGED"), "ACK,NAK", race.record(1)},
        {"a deleted record brought back by the delete right", "deleter", 4, " " + race.record(4).substr(1), "ACK,NAK",
         race.record(4)},
        {"a deleted image with new text, by the delete right", "deleter", 2, changed, "ACK,ACK", deletedAsStored},
        {"a deleted image with new text, by the edit right", "editor", 3,
         "\\" + qvtest::sessionRecord("103", "ANN CHANGED").substr(1),
         "ACK,ACK", "\\" + qvtest::sessionRecord("103", "ANN CHANGED").substr(1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(writeRec(*clients[k.logon], "WriteRec|" + std::to_string(k.record), k.image), k.reply);
        EXPECT_EQ(race.record(k.record), k.stored);
    }
    // Brought back by a role that may edit, the record is the entrant it was.
    std::string back = deletedAsStored;
    back[0] = mary[0];
    EXPECT_EQ(writeRec(*clients["editor"], "WriteRec|2", back), "ACK,ACK");
    EXPECT_EQ(race.record(2), mary);
}

}  // namespace

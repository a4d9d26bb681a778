// The announcer and the live-results board that a listing run on the server hands to the
// workstation: the messages read to their shape (and refused out of it), the board rebuilt
// from one copy of each event's results per rebuild, asked of the real server, and kept as
// the board's own; the announcer's followed place advanced only once it was announced and
// kept when a count did not come; and
// text messages handed to the server with "sendSMS".

#include "client/core/client_backends.h"
#include "client/core/client_displays.h"
#include "client/core/listing_requests.h"
#include "client/core/remote_event.h"
#include "client/core/tcp_client.h"
#include "client/core/workstation_outputs.h"
#include "core/protocol/display_replies.h"
#include "core/protocol/listing_replies.h"
#include "core/protocol/wire_ints.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/version.h"
#include "listing/announcer_model.h"
#include "listing/live_board_model.h"
#include "racedb/field_def.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "racedb/record_engine.h"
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

namespace client_displays {

using namespace std::chrono_literals;
using protocol::intBytes;
using qvtest::expectBytes;
using qvtest::plainLink;
using qvtest::sendBytes;

// Gives the total number of records, not the live ones. A failed count becomes -1, which no
// selection size can equal, so a comparison with it fails instead of passing on zero.
int localRecords() {
    int records = 0, live = 0;
    return recordStore().count(records, live) == RecordStatus::Ok ? records : -1;
}

std::vector<std::string> messageFields(const std::string& message) {
    return protocol::parseListingMessage(message).fields;
}

// What the server sends (server/display_messages.cpp) for the listings of the tests below.
const std::string kBoardMessage =
    "LiveResultsEx|3|2.5|4|0|0||Live results|0|||||5K|5K|0||0||0|7|0|0|0||3|20|Name||";

TEST(DisplayMessages, TheServersMessagesAreReadAndOutOfShapeOnesRefused) {
    std::optional<protocol::BoardMessage> board = protocol::parseLiveResultsMessage(messageFields(kBoardMessage));
    ASSERT_TRUE(board);
    EXPECT_EQ(board->scrollSize, 3);
    EXPECT_DOUBLE_EQ(board->scrollSpeed, 2.5);
    EXPECT_EQ(board->scrollDelay, 4);
    EXPECT_EQ(board->message, "Live results");
    // One column stands ahead of the two that the listing names, so the event is at index 1 and
    // the Name field at index 2.
    ASSERT_EQ(board->fields.size(), 3u);
    EXPECT_EQ(board->fields[1].event, "5K");
    EXPECT_EQ(board->fields[1].timeWidth, 7);
    EXPECT_EQ(board->fields[2].dataField, 3);
    EXPECT_EQ(board->fields[2].width, 20);
    EXPECT_EQ(board->fields[2].header, "Name");

    struct Case {
        const char* name;
        std::string message;
        bool read;
    };
    // Eleven zero values, each with its leading separator, which keep the long announcer columns
    // below readable.
    const std::string eleven = "|0|0|0|0|0|0|0|0|0|0|0";
    // The adjacent literals join into one column with the same layout as the two spelled out in
    // the table, where one value at a time is put out of bounds.
    const std::string announcerField = "|3||" "|20|20|0|0" "|0" + eleven + "|7|0|0|0|0|0|0|0|0" "|0" "||Name||";
    // Complete without any column, which is why it is also a case of its own that must be read.
    const std::string announceHead = "Announce|1|3|2|5|1|0|0|0|0|0|0|0|5K|Hello~";
    // Cutting two characters from the announcer column removes its last two separators, so it ends
    // at "Name" with two empty values missing. A bare logo.png is accepted, while a name with a
    // folder part is refused, whether it climbs up or starts at the root. A scroll speed of "nan"
    // is refused along with one that is too small.
    const std::vector<Case> cases = {
        {"the announcer", announceHead + announcerField, true},
        {"an announcer without columns", announceHead, true},
        {"an announcer column cut short", announceHead + announcerField.substr(0, announcerField.size() - 2), false},
        {"an announcer width out of bounds", announceHead + "|3|||20000|20|0|0|0" + eleven + "|7|0|0|0|0|0|0|0|0|0||Name||",
         false},
        {"an announcer logo with a folder", announceHead + "|3|||20|20|0|0|0" + eleven + "|7|0|0|0|0|0|0|0|0|0|../x.png|Name||",
         false},
        {"a board with a second event", "LiveResultsEx|0|0|1|1|1|logo.png|x|12||5K|5K|1.5|Pace|3|Rate|100|9|1|2|0|Start|1", true},
        {"a board second event without a name", "LiveResultsEx|0|0|1|1|1||x|12||||0", false},
        {"a board logo with a folder", "LiveResultsEx|0|0|1|0|0|/etc/logo.png|x|0|||", false},
        {"a board scrolling too slowly", "LiveResultsEx|3|0.0000001|4|0|0||x|0|||", false},
        {"a board scrolling at no number", "LiveResultsEx|3|nan|4|0|0||x|0|||", false},
        {"a board field cut short", "LiveResultsEx|3|1|4|0|0||x|0||5K|5K", false},
        {"a board time width out of bounds", "LiveResultsEx|0|0|1|0|0||x|0||5K|5K|0||0||0|99999|0|0|0|", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const protocol::ListingMessage m = protocol::parseListingMessage(c.message);
        // The parsed kind picks the reader: announcer messages go to theirs and whatever remains
        // goes to the board's, so one table serves both.
        const bool read = m.kind == protocol::ListingMessage::Kind::Announce
                              ? protocol::parseAnnounceMessage(m.fields).has_value()
                              : protocol::parseLiveResultsMessage(m.fields).has_value();
        EXPECT_EQ(read, c.read);
    }
    EXPECT_EQ(protocol::boardSelectionCount(intBytes(6)), 6);
    // A negative count or one above the limit gives no value, so a caller cannot take it for a
    // size.
    EXPECT_EQ(protocol::boardSelectionCount(intBytes(-1)), std::nullopt);
    EXPECT_EQ(protocol::boardSelectionCount(intBytes(protocol::kBoardSelectionLimit + 1)), std::nullopt);
}

// The session race open on the real server; a workstation logged on through a relay that
// keeps what it asked, with the client's events installed over its link.
class ServedDisplays : public ::testing::Test {
protected:
    // The order matters: the race is open and plain text is allowed before the server starts, the
    // server listens before the relay's client connects, and the client is logged on before its
    // events are installed over the link.
    void SetUp() override {
        ASSERT_TRUE(race.open());
        race.write("BOARD.lst", "LIVE RESULTS EX\nSCROLL DELAY        1\nEVENT               5K\nFIELD               Name\n");
        std::filesystem::create_directories(work);
        ASSERT_TRUE(openRegKey());
        // The workstation connects with a plain link, so the server has to be told to accept such
        // clients.
        ASSERT_TRUE(writeRegByte("Accept plain-text clients", 1));
        ASSERT_TRUE(closeRegKey());
        const int port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        // The server may not be listening yet when the start call returns, and a connection made
        // too early would fail. The wait gives up after 10 seconds.
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
        relay = std::make_unique<qvtest::Relay>(port);
        link = std::make_unique<TCPClient>("127.0.0.1", relay->port(), plainLink());
        ASSERT_EQ(link->Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok) << link->lastError();
        installClientEvents(*link);
        // Server and workstation share this process. This is the server's own event, while
        // raceEvents() gives the workstation's proxy once the client's events are installed, so a
        // test can change one and watch the other.
        server = localRaceEvents().byName("5K");
        ASSERT_NE(server, nullptr);
    }
    // Taken down from the user to the used: the events ask over the link, the link runs through
    // the relay, and the relay leads to the server.
    void TearDown() override {
        removeClientEvents();
        link.reset();
        relay.reset();
        stopRaceServer();
        stopDeviceRows();
    }
    // What the workstation asked since the last call.
    std::string askedSince() {
        std::string all = relay->sent();
        // The relay keeps everything it has passed on, so the part after the last position is what
        // is new. The position is limited to the present size because substr throws when it starts
        // past the end.
        std::string fresh = all.substr(std::min(seen, all.size()));
        seen = all.size();
        return fresh;
    }

    qvtest::SessionRace race;
    qvtest::TempDir dir;
    std::filesystem::path work = dir / "work";
    std::unique_ptr<qvtest::Relay> relay;
    std::unique_ptr<TCPClient> link;
    // Not owned: it points into the server's event list and is valid while the race is open.
    EventResults* server = nullptr;
    size_t seen = 0;
};

TEST_F(ServedDisplays, TheBoardRebuildsFromOneCopyPerEventThatIsItsOwn) {
    std::optional<protocol::BoardMessage> message;
    std::vector<uint8_t> selected;
    ListingRunQuestions q;
    // The message and selection belong to the listing run, so they are kept in locals that outlast
    // it and can be turned into a board afterwards.
    q.openLiveResults = [&](const protocol::BoardMessage& m, std::vector<uint8_t> s) {
        message = m;
        selected = std::move(s);
    };
    PrtCtl prt;
    prt.toEditor = true;
    ListingRunEnd end;
    ASSERT_EQ(DoThisFile(*link, "BOARD.lst", prt, work, q, end), ListingRunStatus::Ok);
    ASSERT_TRUE(message) << "no board handed over";
    // The size matches the number of records and not the number chosen, so the selection has an
    // entry for a record whether it is picked or not.
    EXPECT_EQ(static_cast<int>(selected.size()), localRecords());

    std::unique_ptr<ClientBoard> board = makeClientBoard(*message, selected, &race.db());
    ASSERT_EQ(board->def.fields.size(), 3u);
    EventResults* remote = raceEvents().byName("5K");
    // The board must refer to the workstation's proxy. Pointing at the server's event would work
    // in this shared process but not between two machines.
    EXPECT_EQ(board->def.fields[1]->event, remote);
    ASSERT_NE(board->def.fields[2]->dataField, nullptr);
    EXPECT_STREQ(board->def.fields[2]->dataField->name, "Name");

    LiveBoardModel model(board->handOff(), race.db());
    // Called for its effect: it skips the requests made so far, so the next call returns just
    // those of the reload.
    askedSince();
    model.reload();
    EXPECT_EQ(askedSince(), "Results|5K|getRESDEF") << "one copy of the event, nothing per place";
    const int finishers = server->getN_bibs();
    ASSERT_GT(finishers, 0);
    EXPECT_EQ(model.lineCount(), finishers);
    // Places count from 1. For each one the server names the record, and the board's time for that
    // record in column 1 must equal the server's time for the place.
    for (int p = 1; p <= finishers; ++p) EXPECT_EQ(model.fieldTime(1, server->getFin(p)), server->getTime(p)) << p;

    // A finisher stored on the server shows at the next rebuild, not before; the workstation's
    // event holds no lists of the board's.
    int newcomer = -1;
    // Takes the first record from 1 up that has no finish place; a result of 0 or less means it
    // has not finished. The loop ends once one is found.
    for (int r = 1; r < localRecords() && newcomer < 0; ++r)
        if (server->findFin(r) <= 0) newcomer = r;
    ASSERT_GT(newcomer, 0);
    // The finish comes first because setTime is given no place or record; the time lands on the
    // finisher just added, as the check after the reload shows.
    server->setFin(newcomer);
    server->setTime(999900);
    // The board still works from its previous copy: the line count is the old one and the
    // newcomer's time reads 0.
    EXPECT_EQ(model.lineCount(), finishers);
    EXPECT_EQ(model.fieldTime(1, newcomer), 0);
    model.reload();
    EXPECT_EQ(model.lineCount(), finishers + 1);
    EXPECT_EQ(model.fieldTime(1, newcomer), 999900);
    EXPECT_EQ(model.recordOfLine(finishers + 1), newcomer);
    EXPECT_TRUE(localEvent(*remote).placeList().finishOrder().empty()) << "the board's copy was moved into the event";
    EXPECT_TRUE(localEvent(*remote).placeList().times().empty());
}

TEST_F(ServedDisplays, TextMessagesGoToTheServerOneRequestPerNumberWithoutExtraFields) {
    // The outputs are given a way to look up the link, not a fixed pointer to it.
    WorkstationListingOutputs outputs([this] { return link.get(); });
    askedSince();
    // The bar separates the fields of a request, so one inside the text or the number would add a
    // field. It is sent as a blank: "5559|876" becomes "5559 876".
    EXPECT_EQ(outputs.sendTexts(1, "1 JOHN|SMITH 0:20:00", {"5551234", "5559|876"}), std::nullopt);
    // The two requests appear joined because the relay's record is a plain run of bytes with no
    // mark between messages.
    EXPECT_EQ(askedSince(), "sendSMS|1 JOHN SMITH 0:20:00|5551234sendSMS|1 JOHN SMITH 0:20:00|5559 876");
    EXPECT_TRUE(link->Ping()) << "each reply was read whole";
}

// One event of the workstation's race, the proxy of a scripted server's.
struct OneRemoteEvent : RaceEvents {
    // The proxy asks over this link, so the link has to outlive the object. Both tests declare the
    // link first.
    explicit OneRemoteEvent(TCPClient& link) : event(link, "5K") {}
    EventResults* first() override { return &event; }
    EventResults* byName(const std::string& name) override { return name == event.name ? &event : nullptr; }
    // Event numbers start at 1; another number gives null, as an unknown name does.
    EventResults* byNumber(int n) override { return n == 1 ? &event : nullptr; }
    std::vector<EventResults*> all() override { return {&event}; }
    RemoteEvent event;
};

// The script fixes the requests and their order. The announcer opens at a count of 0, and the
// first tick sees 1 finisher but gets no bib. The second tick must ask for place 1 again; had the
// place been advanced already, that request would not come and the script would not be completed.
TEST(AnnouncerFollowingTheServer, APlaceWhoseBibDidNotComeIsAskedForAgain) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    const std::string bibs = "Results|5K|getN_bibs";
    qvtest::ScriptedServer peer({expectBytes("Hello|" + getVersionString()), sendBytes("RUN5K"),
                                 // The count when the announcer opens, then the change check's copy of
                                 // the event (refused here: the check starts from nothing).
                                 expectBytes(bibs), sendBytes(intBytes(0)), expectBytes("Results|5K|getRESDEF"),
                                 sendBytes("NAK"),
                                 // A finisher; its bib is refused, then comes on the next check.
                                 expectBytes(bibs), sendBytes(intBytes(1)), expectBytes("Results|5K|getBib|1"),
                                 sendBytes("NAK"), expectBytes(bibs), sendBytes(intBytes(1)),
                                 expectBytes("Results|5K|getBib|1"), sendBytes("1"), qvtest::silence(300)},
                                false);
    TCPClient link("127.0.0.1", peer.port(), plainLink(2s));
    ASSERT_EQ(link.Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok);
    OneRemoteEvent events(link);
    // Must come before the announcer is built, because it looks up the event it follows by the
    // name "5K" in the installed events.
    installRaceEvents(&events);
    ListingDef def;
    PrtCtl prt;
    AnnouncerHandOff handOff{def, prt, 0, {}, "5K", ""};
    {
        // The inner block ends the announcer's life while its events are still installed. They are
        // uninstalled before the local object holding them goes out of scope.
        AnnouncerModel model(handOff, race.db());
        ASSERT_EQ(model.followedEvent(), &events.event);
        EXPECT_FALSE(model.followTick()) << "no bib: nothing announced";
        EXPECT_TRUE(model.history().empty());
        EXPECT_TRUE(model.followTick()) << "the same place again";
        EXPECT_EQ(model.history().size(), 1u);
    }
    installRaceEvents(nullptr);
    EXPECT_EQ(peer.finish(), "");
}

// The announcer opens with 2 finishers, then one count is refused, then 3 is reported. Reading the
// refusal as a count of 0 would set the last place back, and the next request would be for place
// 1; the script accepts just place 3.
TEST(AnnouncerFollowingTheServer, ACountThatDidNotComeKeepsTheLastPlace) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    const std::string bibs = "Results|5K|getN_bibs";
    qvtest::ScriptedServer peer({expectBytes("Hello|" + getVersionString()), sendBytes("RUN5K"),
                                 // Two finishers when the announcer opens; the change check's copy.
                                 expectBytes(bibs), sendBytes(intBytes(2)), expectBytes("Results|5K|getRESDEF"),
                                 sendBytes("NAK"),
                                 // The count is refused, and so is the copy that would confirm a drop.
                                 expectBytes(bibs), sendBytes("NAK"), expectBytes("Results|5K|getRESDEF"),
                                 sendBytes("NAK"),
                                 // The server answers again with a third finisher: place 3 is next.
                                 expectBytes(bibs), sendBytes(intBytes(3)), expectBytes("Results|5K|getBib|3"),
                                 sendBytes("1"), qvtest::silence(300)},
                                false);
    TCPClient link("127.0.0.1", peer.port(), plainLink(2s));
    ASSERT_EQ(link.Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok);
    OneRemoteEvent events(link);
    installRaceEvents(&events);
    ListingDef def;
    PrtCtl prt;
    AnnouncerHandOff handOff{def, prt, 0, {}, "5K", ""};
    {
        AnnouncerModel model(handOff, race.db());
        EXPECT_FALSE(model.followTick()) << "a count that did not come announces nothing";
        EXPECT_TRUE(model.followTick()) << "the third place";
        // The one entry is the third place. The two finishers already there when the announcer
        // opened are not announced.
        EXPECT_EQ(model.history().size(), 1u);
    }
    installRaceEvents(nullptr);
    // An empty result means the script ran to its end as written, including the closing stretch of
    // silence in which no further request may come.
    EXPECT_EQ(peer.finish(), "");
}

}  // namespace client_displays

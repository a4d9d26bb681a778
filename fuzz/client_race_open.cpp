// The replies a workstation reads once a race's files are fetched: QVClient's link (plain
// text) logs on to a stand-in server on this machine that answers each request with the next
// piece of the input (pieces cut at 0x1E bytes; the first answers "Hello" with the database
// name), and the race is opened over a form and events already fetched: the record count that
// sizes the events, any file the opening fetches on demand, then each event's counts, finish
// order and select index and the records' count, as the windows of an open race ask them.

#include "fuzz_peers.h"
#include "fuzz_support.h"

#include "client/core/client_race.h"
#include "client/core/client_settings.h"
#include "client/core/tcp_client.h"
#include "core/version.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

const char* const kEvents =
    "<events>\r\n  <event\r\n    name=\"Start\"\r\n    type=\"start\"\r\n    >\r\n  </event>\r\n"
    "  <event\r\n    name=\"5K\"\r\n    type=\"finish\"\r\n    >\r\n  </event>\r\n</events>\r\n";

void askOpenRace() {
    for (EventResults* e : raceEvents().all()) {
        e->fetchCounts();
        const int finishers = e->getN_bibs();
        (void)e->getN_times();
        if (finishers > 0) (void)e->getFinsInNewlyAllocatedArray(1, std::min(finishers, 3));
        (void)e->getSelectIndex();
    }
    int records = 0, live = 0;
    (void)recordStore().count(records, live);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    qvfuzz::LineStandIn& server = qvfuzz::LineStandIn::instance();
    server.serve(qvfuzz::piecesOf(qvfuzz::textOf(data, size)), qvfuzz::LineFraming::Any, false);
    {
        LinkOptions options;
        options.tls = false;
        options.replyTimeout = std::chrono::milliseconds(500);
        options.settleTime = std::chrono::milliseconds(1);
        TCPClient link(server.address(), server.port(), options);
        LogonQuestions questions;
        questions.warn = [](const std::string&) {};
        const std::optional<std::string> database =
            link.connected() && link.Hello(getVersionString(), "", questions) == TCPClient::LogonStatus::Ok
                ? ClientRace::usableDatabase(link)
                : std::nullopt;
        const std::filesystem::path folder = clientWorkFolder(link.address(), link.port());
        if (database && prepareClientWorkFolder(folder)) {
            std::ofstream(folder / (*database + ".frm"), std::ios::binary) << qvfuzz::Race::formText();
            std::ofstream(folder / "Events.xml", std::ios::binary) << kEvents;
            ClientRace::Fetched fetched;
            fetched.database = *database;
            fetched.folder = folder;
            fetched.copies = {*database + ".frm", "Events.xml"};
            ClientRace opened;
            opened.useFetched(std::move(fetched));
            if (opened.open(link) == ClientRace::OpenStatus::Ok) askOpenRace();
            opened.close();
        }
    }
    server.finish();
    return 0;
}

// A workstation's session with a server that answers with the input: QVClient's link (plain
// text) logs on to a stand-in server on this machine, which answers each request with the
// next piece of the input (pieces cut at 0x1E bytes; the first answers "Hello"), then the
// first byte chooses what the workstation asks next: the race's files as it fetches them
// when it opens the race, records, an event's results, the listing files, or files of the
// race folder. The counterpart of the server's session target.

#include "fuzz_peers.h"
#include "fuzz_support.h"

#include "client/core/client_race.h"
#include "client/core/file_requests.h"
#include "client/core/listing_file_requests.h"
#include "client/core/listing_requests.h"
#include "client/core/record_requests.h"
#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/version.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

void askRecords(TCPClient& link) {
    int records = 0, live = 0;
    (void)remote::counts(link, records, live);
    std::string image;
    for (int n : {1, 2, records}) (void)remote::ReadRec(link, n, 43, image);
    std::vector<std::string> page;
    (void)remote::ReadRecs(link, {1, 2, records}, 43, page);
    int found = 0;
    (void)remote::Srch(link, 1, 1, "5", true, found);
    std::vector<int> index;
    (void)remote::CreateIndex(link, index);
    (void)remote::EnterLookUp(link, image);
    int record = 0;
    (void)remote::putDb(link, "77", "C77", record);
}

void askResults(TCPClient& link) {
    const std::optional<int> count = resultsNumber(link, "Results|5K|getN_bibs");
    (void)resultsNumbers(link, "Results|5K|getFins|1|3", 3);
    (void)resultsKeys(link, "Results|5K|getBibs|1|3", 3, 5);
    (void)resultsText(link, "Results|5K|getBib|1", 5);
    (void)resultsPlace(link, "Results|5K|getPlace|3");
    (void)resultsSnapshot(link, "Results|5K|getRESDEF");
    (void)resultsChange(link, "Results|5K|setFin|" + std::to_string(count.value_or(1)));
    (void)serverRecordCount(link);
}

void askListings(TCPClient& link, const std::filesystem::path& folder) {
    if (const auto names = getLstFiles(link)) {
        for (size_t i = 0; i < names->size() && i < 3; ++i) {
            (void)getComment(link, (*names)[i]);
            (void)CheckColorPriority(link, (*names)[i]);
        }
    }
    (void)GetQuoravelFile(link, std::string_view("RESULTS.LST"), folder);
}

void askFiles(TCPClient& link, const std::filesystem::path& folder) {
    (void)getFileSize(link, "logo.png");
    (void)GetFile(link, "RACE.frm", folder);
    (void)GetFile(link, "events_mapping.ini", folder, "mapping.ini");
    const std::filesystem::path local = folder / "upload.txt";
    std::ofstream(local) << "upload\n";
    (void)sendFile(link, local, "upload.txt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    const std::filesystem::path folder = race.path("client");
    std::filesystem::create_directories(folder);
    qvfuzz::LineStandIn& server = qvfuzz::LineStandIn::instance();
    server.serve(qvfuzz::piecesOf(qvfuzz::textOf(data + 1, size - 1)), qvfuzz::LineFraming::Any, false);
    {
        LinkOptions options;
        options.tls = false;
        options.replyTimeout = std::chrono::milliseconds(500);
        options.settleTime = std::chrono::milliseconds(1);
        TCPClient link(server.address(), server.port(), options);
        LogonQuestions questions;
        questions.askLogon = [](std::string& name, std::string& password) {
            name = "timer";
            password = "fuzz-password";
            return true;
        };
        questions.warn = [](const std::string&) {};
        if (link.connected() && link.Hello(getVersionString(), "", questions) == TCPClient::LogonStatus::Ok) {
            switch (data[0] % 5) {
            case 0: (void)ClientRace::fetchFiles(link, "RACE", folder); break;
            case 1: askRecords(link); break;
            case 2: askResults(link); break;
            case 3: askListings(link, folder); break;
            default: askFiles(link, folder); break;
            }
            (void)link.Ping();
        }
    }
    server.finish();
    return 0;
}

// Where a run's output goes: a host:port connection, the runner's temporary file for the
// editor, preview and COM-port runs, numbered files of external reports, the append mode, and
// the retried opening of the output file.

#include "core/paths.h"
#include "core/settings.h"
#include "listing/run_listing_file.h"
#include "listing/listing_run.h"
#include "listing/listing_run_flags.h"
#include "racedb/field_def.h"
#include "platform/tcp_socket.h"

#include <cctype>
#include <chrono>
#include <thread>

namespace {

constexpr int kConnectTimeoutMs = 5000;

// Gives the lower-case text after the first dot of the file name, leaving out dots in folder
// names: "out.d/Page.HTML" gives "html", "a.tar.gz" gives "tar.gz", and a name without a dot gives
// an empty string.
std::string extensionOf(const std::string& name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

// Settles the destination, the output format and the append mode, then opens the output. Returns
// -1 to go on, 0 when the connection failed and 1 when the file could not be opened; the user has
// been told in both failures.
int ListingRun::setUpDestination() {
    const std::string& tmp = runner.tmpFileName();
    std::string& destination = def.destination;

    if (!prt.toEditor && isTcpDestination(destination)) {
        size_t colon = destination.find(':');
        std::string host = destination.substr(0, colon);
        int port = std::atoi(destination.c_str() + colon + 1);
        prt.tcpDestination = std::make_unique<platform::TcpSocket>();
        // A missing or non-numeric port becomes 0 in atoi and is turned down here before a
        // connection is tried.
        if (port <= 0 || port > 65535 ||
            prt.tcpDestination->connect(host, static_cast<uint16_t>(port), kConnectTimeoutMs) !=
                platform::TcpSocket::Status::Ok) {
            runner.host().info("Can't connect to " + host + ":" + std::to_string(port));
            return 0;
        }
        // The run writes to the temporary file, while the open connection waits in prt for
        // sendToTcpDestination. As destination refers to def.destination, the listing definition
        // changes too.
        destination = tmp;
        prt.destination.clear();
    } else {
        if (def.xmlProcessing && extensionOf(destination) == "xml") prt.xml = true;
        if (listingRunFlags().outputToFile || prt.toEditor || prt.comPort || prt.preview) {
            // These runs keep a named file only for XML, text or CSV output; otherwise they write
            // to the temporary file.
            if (destination.empty() || !(prt.xml || prt.text || prt.csv)) {
                destination = tmp;
                prt.destination = tmp;
            }
        }
    }
    if (destination == tmp) def.destinationAppend = (prt.externalReportTo == 13 && prt.text) ? 0 : 1;
    if (Settings.htmlCharWidth != 0) {
        std::string ext = extensionOf(prt.outputTo.empty() ? destination : prt.outputTo);
        if (ext == "html" || ext == "htm") prt.html = true;
    }
    const char* mode = def.destinationAppend ? "ab" : "wb";
    if (def.browse) return -1;

    std::string name = destination;
    // Each new file takes the sub-event id at the position subEventOutputs, and the last id serves
    // again when they run out: with ids 11 and 12, a third file also gets 12. An appending run
    // looks up a file already noted in outputFiles.
    if (prt.text && prt.externalReportTo != 0 && !runner.pellmarkSubEventIds.empty()) {
        if (def.destinationAppend) {
            name = findByFileName(prt.outputFiles, destination);
        } else {
            size_t i = static_cast<size_t>(prt.subEventOutputs);
            int id = runner.pellmarkSubEventIds[std::min(i, runner.pellmarkSubEventIds.size() - 1)];
            name = prefixFileName(id, destination);
            prt.outputFiles.push_back(name);
            ++prt.subEventOutputs;
        }
    }
    RunOutputFiles& files = runner.outputFiles();
    output = name.empty() ? nullptr : files.open(name, mode);
    int attempts = prt.comPort ? 2 : 6;
    // After the first try come up to six more with half a second between them, so 2.5 seconds of
    // waiting at most; a COM-port run gets two. A failure reported by the output files ends the
    // tries at once.
    for (int attempt = 0; !output && !files.failure() && attempt < attempts; ++attempt) {
        output = files.open(destination, mode);
        if (!output && attempt < attempts - 1) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // A COM-port run goes on without an output file.
    if (!output && !prt.comPort) {
        runner.host().warning("Problem opening destination:\n " + destination);
        return 1;
    }
    return -1;
}

// Offers the file and the connection to the installed toTcp output first. If that declines, the
// whole file is read into memory and sent from here. False means there was no open connection, the
// file could not be read, or the send failed.
bool ListingRunner::sendToTcpDestination(const std::string& file) {
    if (!prtCtl_ || !prtCtl_->tcpDestination || !prtCtl_->tcpDestination->isOpen()) return false;
    if (listingOutputs().toTcp(file, prtCtl_->tcpDestination)) return true;
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    std::string bytes;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    std::fclose(in);
    bool sent = prtCtl_->tcpDestination->sendAll(bytes, 10000) == platform::TcpSocket::Status::Ok;
    // The connection is given up whether or not the send worked, so it serves one file and a
    // second call returns false.
    prtCtl_->tcpDestination->shutdownSend();
    prtCtl_->tcpDestination->close();
    prtCtl_->tcpDestination.reset();
    return sent;
}

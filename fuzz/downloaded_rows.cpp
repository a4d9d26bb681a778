// Downloaded rows stored into the race's records, as the downloads store them, from a
// stand-in service on this machine. The first byte chooses the download; the rest is cut at
// 0x1E bytes into pieces.
//   even: ChronoTrack Live's entries: each piece one CSV page, page after page
//   odd:  Xact's entrants: the first piece is the race's selected event ("XactEvent.ini", its
//         subevents with their mapping ids, waves and categories), then the reply to
//         entrant.prepare_retrieve, then one reply per chunk
// Every column the mapping does not know is given a field: an id column the bib (a search
// field), another column the field its name's letters pick.

#include "fuzz_peers.h"
#include "fuzz_support.h"

#include "core/install_keys.h"
#include "core/registry.h"
#include "online/clients/ctlive_client.h"
#include "online/downloads/ctlive_download.h"
#include "online/clients/xact_client.h"
#include "online/downloads/xact_download.h"
#include "racedb/field_def.h"
#include "platform/settings_store.h"
#include "racedb/record_engine.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

ImportFieldChoice fieldFor(FieldDef* form, const std::string& name) {
    std::vector<FieldDef*> fields;
    for (FieldDef* f = form; f; f = f->next)
        if (isDataField(f)) fields.push_back(f);
    if (fields.empty()) return {ImportFieldChoice::Kind::IgnoreAll, nullptr};
    if (name.find("id") != std::string::npos) return {ImportFieldChoice::Kind::Field, fields.front()};
    size_t sum = 0;
    for (unsigned char c : name) sum += c;
    if (sum % 7 == 6) return {ImportFieldChoice::Kind::Ignore, nullptr};
    return {ImportFieldChoice::Kind::Field, fields[sum % fields.size()]};
}

void writeConfigFile(const std::string& name, const std::string& url) {
    const std::filesystem::path path = registryStore().path().parent_path() / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n  <url>" << url << "</url>\r\n</Config>\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    static const bool keys = [] {
        const std::filesystem::path path = installKeyFilePath();
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "ChronoTrack Live client id = 0a1b2c3d\n";
        return true;
    }();
    (void)keys;
    FieldDef* form = race.db().form;
    std::vector<std::string> pieces = qvfuzz::piecesOf(qvfuzz::textOf(data + 1, size - 1));
    const FieldQuestion ask = [form](const std::string& name) { return fieldFor(form, name); };
    const std::atomic<bool> cancelled{false};
    std::vector<qvfuzz::HttpPiece> replies;
    if ((data[0] & 1) == 0) {
        for (const std::string& piece : pieces) replies.push_back({200, piece});
        qvfuzz::HttpStandIn::instance().serve(std::move(replies));
        ServiceSettings settings;
        settings.baseUrl = qvfuzz::HttpStandIn::instance().base() + "/";
        settings.timeoutSeconds = 5;
        CTLiveClient client(settings, "fuzz", "fuzz-password");
        client.eventId = "77";
        CTLiveDownload run;
        run.pageSize = 3;
        (void)downloadCTLive(client, run, form, ask, cancelled);
        return 0;
    }
    race.write(kXactEventFile, pieces.front());
    for (size_t i = 1; i < pieces.size(); ++i) replies.push_back(qvfuzz::httpPieceOf(pieces[i]));
    qvfuzz::HttpStandIn::instance().serve(std::move(replies));
    writeConfigFile(kXactConfigFile, qvfuzz::HttpStandIn::instance().base() + "/json-rpc/");
    ServiceSettings settings;
    settings.timeoutSeconds = 5;
    XactClient client(settings);
    client.loadEvent();
    XactDownload run;
    run.rowsPerChunk = 3;
    (void)downloadXactEntrants(client, run, form, ask, cancelled);
    return 0;
}

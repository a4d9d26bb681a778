// The online services' own files, as the program reads them from the race folder (and the
// configuration folder). The first byte chooses the file the rest is:
//   0 CTLive.ini, ChronoTrack Live's state (with its event and races files of one race)
//   1 CTLiveEvent.txt   2 CTLiveRaces.txt
//   3 XactEvent.ini, the selected Xact event   4 Xact.ini, the version mark
//   5 PellmarkResultSets.txt, read for the sub-events and for the race's details
//   6 Pellmark_fields_mapping_teams.ini, the Pellmark translator's mapping, over a team shape
//   7 a service's configuration file, whose third line names the endpoint

#include "fuzz_support.h"

#include "core/registry.h"
#include "listing/pellmark_sub_events.h"
#include "online/clients/ctlive_client.h"
#include "online/frontend/pellmark_translator.h"
#include "online/clients/online_config_files.h"
#include "online/online_race_choice.h"
#include "online/clients/xact_client.h"
#include "platform/settings_store.h"
#include "racedb/record_engine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    const std::string_view text = qvfuzz::textOf(data + 1, size - 1);
    switch (data[0] % 8) {
    case 0:
    case 1:
    case 2: {
        const char* const names[] = {kCTLiveStateFile, kCTLiveEventFile, kCTLiveRacesFile};
        race.write(kCTLiveRacesFile, "{\"event_race\":[{\"race_id\":\"5\",\"race_name\":\"5K\"},{\"race_id\":\"6\"}]}");
        race.write(names[data[0] % 8], text);
        CTLiveClient client(ServiceSettings{}, "fuzz", "fuzz-password");
        (void)client.loadSelectedEvent();
        (void)client.loadRaces();
        (void)client.loadState();
        (void)CTLiveClient::configUrl(std::string(text));
        break;
    }
    case 3:
    case 4: {
        race.write(data[0] % 8 == 3 ? kXactEventFile : kXactVersionFile, text);
        XactClient client{ServiceSettings{}};
        client.loadEvent();
        client.readVersion();
        break;
    }
    case 5: {
        race.write("PellmarkResultSets.txt", text);
        (void)pellmarkResultsRaces(race.folder());
        OnlineRace chosen;
        chosen.name = "Lake Run";
        chosen.events.push_back({});
        (void)raceDetailsText(OnlineService::Pellmark, chosen);
        break;
    }
    case 6: {
        race.write(kPellmarkTeamMappingFile, text);
        Pellmark2QuoravelTranslator translator(
            race.db().form, race.path(kPellmarkTeamMappingFile),
            [](const std::string&) { return ImportFieldChoice{ImportFieldChoice::Kind::IgnoreAll, nullptr}; }, 0);
        (void)translator.buildFieldMap(2, 1, 1, 1);
        break;
    }
    default: {
        const std::filesystem::path path = registryStore().path().parent_path() / "FuzzConfig.xml";
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        (void)configuredEndpoint("FuzzConfig.xml", "");
        std::filesystem::remove(path, ec);
        break;
    }
    }
    return 0;
}

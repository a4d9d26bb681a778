// A reply of Pellmark's team download, read as a team-type list, a teams page and a
// participants page, then grouped and translated.

#include "fuzz_support.h"

#include "core/json_text.h"
#include "online/frontend/pellmark_downloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    Json::Value reply;
    if (!parseJsonString(qvfuzz::textOf(data, size), reply)) return 0;
    PellmarkRunHooks hooks;
    hooks.confirm = [](const std::string&) { return true; };
    PellmarkDownloader downloader(nullptr, std::move(hooks));
    const TeamTypeMap types = PellmarkDownloader::readTeamTypes(reply);
    (void)downloader.ProcessTeams(reply, types);
    (void)downloader.ProcessParticipants(reply);
    if (downloader.Process() != 0) return 0;
    Pellmark2QuoravelTranslator translator(nullptr, "", nullptr, 4);
    PellmarkFieldMap map{{"teamName", {0, 2}}, {"participant-1.dob", {1, 0}}, {"participant-2.swag-1.swagId", {2, 2}}};
    (void)translator.translate(map, downloader.membersByTeam(), downloader.teams());
    return 0;
}

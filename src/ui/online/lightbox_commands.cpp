// Lightbox's menu beside its Login. Lightbox offers no race list, so no race of it can be
// chosen: "Select race" says so without sending anything, and "Download registrations" and
// "Race details" (one command) find no chosen race.

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/race_state.h"
#include "online/clients/service_client.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

namespace {

void chooseLightbox() { raceState().registrationPlatform = onlineServiceInfo(OnlineService::Lightbox).regSystem; }

}  // namespace

static void cmLightboxSelectRace(CommandSite&) {
    chooseLightbox();
    DebugLog("cmLightboxSelectRace: Lightbox has no race list");
    infoBox("This is not available for Lightbox.");
}

static void cmLightboxDownload(CommandSite&) {
    chooseLightbox();
    // Lightbox keeps no chosen race, and a chosen one would download nothing.
    infoBox("Can't find race.\nDid you select a race?");
}

void addLightboxCommands(CommandTable& table) {
    table.add(CM_LIGHTBOX_SELECT_RACE, cmLightboxSelectRace, whileRaceOpen);
    table.add(CM_LIGHTBOX_DOWNLOAD, cmLightboxDownload, whileRaceOpen);
}

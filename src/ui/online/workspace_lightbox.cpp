// Lightbox's menu beside its Login. Lightbox offers no race list, so no race of it can be
// chosen: "Select race" says so without sending anything, and "Download registrations" and
// "Race details" (one command) find no chosen race.

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/race_state.h"
#include "online/clients/service_client.h"
#include "ui/workspace.h"

namespace {

void chooseLightbox() { raceState().registrationPlatform = onlineServiceInfo(OnlineService::Lightbox).regSystem; }

}  // namespace

void Workspace::CmLightboxSelectRace(wxCommandEvent&) {
    chooseLightbox();
    DebugLog("Workspace::CmLightboxSelectRace: Lightbox has no race list");
    infoBox("This is not available for Lightbox.");
}

void Workspace::CmLightboxDownload(wxCommandEvent&) {
    chooseLightbox();
    // Lightbox keeps no chosen race, and a chosen one would download nothing.
    infoBox("Can't find race.\nDid you select a race?");
}

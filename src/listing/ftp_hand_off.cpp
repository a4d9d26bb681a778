#include "listing/ftp_hand_off.h"

#include "core/event_log.h"
#include "core/sounds.h"
#include "listing/listing_run.h"

FtpSessionHooks& ftpSessionHooks() {
    static FtpSessionHooks hooks;
    return hooks;
}

bool ListingRun::handOffFtp() {
    FtpSessionHooks& hooks = ftpSessionHooks();
    if (def.ftpClose) {
        if (hooks.close) hooks.close();
        return true;
    }
    if (def.ftpSteps.empty()) return false;
    result = 2;
    if (!hooks.start) return true;
    if (hooks.start(def.ftpSteps, def.ftpLoop)) {
        logWrite(3, "ListingRunner::runListing", __LINE__, "Starting the thread <runListing start ftp thread>.");
    } else if (!runner.isRemote()) {
        progress("Can only process one FTP session at a time");
        simpleBeep();
    }
    return true;
}

/*
 * Passes a listing's FTP statements to the installed outputs and returns true when it had one.
 */
#include "listing/ftp_hand_off.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/sounds.h"
#include "listing/listing_run.h"

bool ListingRun::handOffFtp() {
    ListingOutputs& outputs = listingOutputs();
    // A close is handled before any steps, and it leaves result as it was.
    if (def.ftpClose) {
        outputs.closeFtpSession();
        return true;
    }
    if (def.ftpSteps.empty()) return false;
    result = 2;
    const FtpStart start = outputs.startFtpSession(def.ftpSteps, def.ftpLoop);
    // Still true, so the listing counts as handed off although no session runs.
    if (start == FtpStart::Unavailable) return true;
    if (start == FtpStart::Started) {
        logWrite(3, QV_HERE, __LINE__, "Starting the thread <runListing start ftp thread>.");
    } else if (!runner.isRemote()) {
        progress("Can only process one FTP session at a time");
        simpleBeep();
    }
    return true;
}

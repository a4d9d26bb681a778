/*
 * Picks at most one sender for a finished run, passes it the output through ListingOutputs and
 * turns its answer into a route. E-mail of either kind goes before texts, and an editor run can
 * only reach the mail to fixed addresses. An empty answer counts as handed; a refusal is shown
 * through the host with the sender's own message.
 */
#include "listing/message_hand_off.h"

#include "core/event_log.h"
#include "core/text_files.h"
#include "listing/listing_host.h"

MessageRoute handOffMessages(ListingHost& host, PrtCtl& prt, const std::string& tmpFile, bool editorRun,
                             const std::string& listing) {
    ListingOutputs& outputs = listingOutputs();
    const bool toAddresses = !prt.emailField && (!prt.emailTo.empty() || !prt.emailCc.empty() || !prt.emailBcc.empty());
    const bool perRecord = !editorRun && prt.emailField;
    const bool texts = !editorRun && prt.smsFields[0] != 0;
    if (!toAddresses && !perRecord && !texts) return MessageRoute::None;
    // Must come before the sender calls, which are given prt.destination. The change also stays in
    // the caller's print control.
    if (exists(tmpFile)) prt.destination = tmpFile;

    std::optional<MessageHandOff> handOff = toAddresses ? outputs.mailToAddresses(prt, prt.destination, listing)
                                            : perRecord ? outputs.mailPerRecord(prt, prt.destination, listing)
                                                        : outputs.textPerRecord(prt, prt.destination, listing);
    if (!handOff) return MessageRoute::Handed;
    if (!handOff->accepted) {
        host.warning(handOff->message);
        return MessageRoute::Refused;
    }
    if (perRecord) logWrite(LOG_INFO, __func__, __LINE__, "Starting the thread <RunFile start emails thread>.");
    else if (texts && !toAddresses)
        logWrite(LOG_INFO, __func__, __LINE__, "Starting the thread <RunFile start sms thread>.");
    return MessageRoute::Handed;
}

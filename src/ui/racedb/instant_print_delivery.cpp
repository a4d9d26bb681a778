#include "ui/racedb/instant_print_delivery.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "messaging/smtp_client.h"
#include "racedb/instant_print.h"
#include "racedb/race_database.h"
#include "racedb/record_engine.h"
#include "ui/output/print_jobs.h"
#include "ui/base/clipboard_text.h"

#include <sstream>
#include <wx/app.h>

namespace {

void sendMail(const InstantPrintResult& result) {
    const InstantPrintMail& mail = result.mail;
    try {
        CSmtp smtp;
        smtp.setServer(mail.server, static_cast<uint16_t>(mail.port));
        smtp.setSenderAddress(mail.from);
        smtp.setSubject(mail.subject);
        if (!mail.userId.empty()) {
            smtp.setLogin(mail.userId);
            std::string password;
            if (openRegKey()) {
                if (readRegString(kInstantPrintMailPasswordValue, password)) smtp.setPassword(password);
                closeRegKey();
            }
        }
        for (const std::string& to : mail.to) smtp.addRecipient(to.c_str());
        for (const std::string& cc : mail.cc) smtp.addCcRecipient(cc.c_str());
        for (const std::string& bcc : mail.bcc) smtp.addBccRecipient(bcc.c_str());
        std::istringstream lines(result.text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            smtp.addMessageLine(line);
        }
        smtp.Send();
    } catch (const ECSmtp& error) {
        warningBox("Problem sending e-mail: %s", error.getErrorText().c_str());
    }
}

void deliver(const InstantPrintResult& result) {
    if (result.sendsMail()) sendMail(result);
    if (result.text.empty()) return;
    if (result.toClipboard()) (void)putOnClipboard(result.text);  // a closed clipboard drops it
    else if (!PrintLabel(result.text, result.fontName, result.fontSize, result.landscape))
        DebugLog("instantPrintAndDeliver: the label was not printed");
}

}  // namespace

bool instantPrintAndDeliver(const std::string& templateName, int place, int record) {
    RecordEngine* database = raceDatabase().mainDatabase();
    if (!database) return false;
    const InstantPrintResult result = runInstantPrint(*database, templateName, place, record);
    if (!result.ran) return false;
    deliver(result);
    return true;
}

void deliverClientInstantPrint(const InstantPrintResult& result) {
    if (!wxTheApp) return;
    wxTheApp->CallAfter([result] { deliver(result); });
}

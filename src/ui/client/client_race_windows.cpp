#include "ui/client/client_race_windows.h"

#include "client/core/remote_race_files.h"
#include "core/debug_log.h"
#include "racedb/instant_print.h"
#include "racedb/race_database.h"
#include "racedb/record_engine.h"
#include "ui/racedb/instant_print_delivery.h"
#include "timing/device_race_windows.h"

bool clientInstantPrint(const std::string& templateName, int place, int record) {
    RemoteRaceFiles* files = remoteRaceFiles();
    RecordEngine* database = raceDatabase().mainDatabase();
    if (!files || !database || !isBareTemplateName(templateName)) return false;
    // Fetched each time: the server's template may have changed since the last print.
    if (files->fetch(templateName) != FileStatus::Ok) {
        DebugLog("clientInstantPrint: the template %s did not come", templateName.c_str());
        return false;
    }
    InstantPrintResult result = runInstantPrint(*database, templateName, place, record);
    if (!result.ran) return false;
    result.mail = {};  // a workstation sends no mail
    deliverClientInstantPrint(result);
    return true;
}

void ClientRaceWindows::instantPrint(const std::string& templateName, int place, int record) {
    (void)clientInstantPrint(templateName, place, record);
}

bool ClientRaceWindows::askAboutLocation(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) {
    // The devices' question, as QVServer's rows ask it.
    return DeviceRaceWindows().askAboutLocation(question, std::move(slot));
}

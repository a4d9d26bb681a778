#include "client/core/client_race.h"

#include "client/core/client_backends.h"
#include "client/core/client_race_parts.h"
#include "client/core/client_settings.h"
#include "client/core/remote_race_files.h"
#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/protocol/file_replies.h"
#include "core/race_paths.h"
#include "racedb/entry_rules.h"
#include "racedb/events_file.h"
#include "racedb/master.h"
#include "racedb/record_engine.h"

#include <mutex>
#include <stdexcept>

ClientRace::ClientRace() = default;

ClientRace::~ClientRace() { close(); }

void ClientRace::fetchRaceFiles(const std::string& database) {
    RemoteRaceFiles& files = *remoteRaceFiles();
    // The key and division lists come as the server's loader reads them; the rules come once
    // the form is read (fetchRules).
    for (const std::string& name : {std::string("KEYS"), std::string("DIVISION")}) {
        DebugLog("Fetch %s", name.c_str());
        files.deleteCopy(name);
        (void)files.fetch(name, true);
    }
    for (const std::string& name :
         {database + ".val", database + ".val.xml", database + ".frm", std::string("Events.xml"), std::string("EVENTS")}) {
        DebugLog("Fetch %s", name.c_str());
        (void)files.fetch(name);
    }
    // The defaults: def.xml, else the older DEF file.
    if (files.fetch(database + ".def.xml") != FileStatus::Ok) (void)files.fetch(database + ".DEF");
}

void ClientRace::fetchRules(const std::string& database) {
    RemoteRaceFiles& files = *remoteRaceFiles();
    const std::string name = database + ".ini";
    DebugLog("Fetch %s", name.c_str());
    files.deleteCopy(name);
    (void)files.fetch(name, true);
}

ClientRace::OpenStatus ClientRace::open(TCPClient& link) {
    if (open_) {
        close();
        return OpenStatus::AlreadyOpen;
    }
    // The name is the base of the race's file names: one that leads elsewhere is none.
    const std::string database = link.databaseName();
    if (protocol::bareFileName(database) != database || database.find('.') == 0) {
        logWrite(LOG_WARNING, "ClientRace::open", __LINE__, "The server named no usable database");
        return OpenStatus::NoDatabase;
    }
    const std::filesystem::path folder = clientWorkFolder(link.address(), link.port());
    if (!prepareClientWorkFolder(folder)) return OpenStatus::NoWorkFolder;
    raceFolder = folder.string() + "/";
    raceName = database;
    formName_ = database + ".frm";
    // From here every race file is the server's, fetched on demand.
    installRemoteRaceFiles(link);
    fetchRaceFiles(database);
    if (link.lost()) {
        removeRemoteRaceFiles();
        raceFolder.clear();
        raceName.clear();
        return OpenStatus::LinkLost;
    }
    RemoteRaceFiles& files = *remoteRaceFiles();
    master_ = std::make_unique<Master>();
    try {
        master_->buildDatabase(files.localPath(formName_));
    } catch (const std::exception& e) {
        logWrite(LOG_WARNING, "ClientRace::open", __LINE__, formName_ + ": " + e.what());
    }
    // After the form: the LOOK UP databases the rules name are the server's, never opened here.
    fetchRules(database);
    // The field values and the defaults are read; their copies go. The form's goes once the
    // records' engine has read it too.
    for (const std::string& name : {database + ".val", database + ".def.xml", database + ".DEF"})
        files.deleteCopy(name);
    if (!master_->hasFields()) {
        logWrite(LOG_WARNING, "ClientRace::open", __LINE__, "Can't find file: " + formName_);
        files.deleteCopy(formName_);
        master_.reset();
        removeRemoteRaceFiles();
        raceFolder.clear();
        raceName.clear();
        return OpenStatus::NoForm;
    }
    loadClientLocationMapping(files);
    RecordEngine& db = *master_->database();
    db.clearRecord();
    db.clearEntry();
    {
        std::lock_guard lock(globalLock);
        get_events();
    }
    get_enter_edit();
    // The race is here: records, events and results now go to the server.
    installClientBackends(link);
    // The events' back end has read the older events file too; only now may its copy go.
    if (RemoteRaceFiles* installed = remoteRaceFiles()) {
        installed->deleteCopy(formName_);
        installed->deleteCopy("EVENTS");
    }
    open_ = true;
    logWrite(LOG_INFO, "ClientRace::open", __LINE__, "Opened the race " + database + " of " + link.serverName());
    return OpenStatus::Ok;
}

void ClientRace::close() {
    if (!master_) return;
    logWrite(LOG_INFO, "ClientRace::close", __LINE__, "Closing the race " + raceName);
    removeClientBackends();
    freeClientLocationMapping();
    // Nothing of the server's race is written here.
    master_->discard();
    master_.reset();
    raceFolder.clear();
    raceName.clear();
    open_ = false;
}

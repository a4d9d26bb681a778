#include "client/core/client_race.h"

#include "client/core/client_backends.h"
#include "client/core/client_race_parts.h"
#include "client/core/client_settings.h"
#include "client/core/remote_race_files.h"
#include "client/core/results_requests.h"
#include "client/core/shared_resources.h"
#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/file_replies.h"
#include "core/protocol/logon_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/race_paths.h"
#include "racedb/entry_rules.h"
#include "racedb/events_file.h"
#include "racedb/master.h"
#include "racedb/record_engine.h"

#include <mutex>
#include <stdexcept>

ClientRace::ClientRace() = default;

ClientRace::~ClientRace() { close(); }

std::optional<std::string> ClientRace::usableDatabase(const TCPClient& link) {
    // The name is the base of the race's file names: one that leads elsewhere is none.
    const std::string database = link.databaseName();
    if (protocol::bareFileName(database) != database || database.find('.') == 0) return std::nullopt;
    return database;
}

std::filesystem::path ClientRace::heldRules(const std::filesystem::path& folder, const std::string& database) {
    return folder / (database + ".ini.held");
}

ClientRace::Fetched ClientRace::fetchFiles(TCPClient& link, const std::string& database,
                                           const std::filesystem::path& folder) {
    Fetched fetched;
    fetched.database = database;
    fetched.folder = folder;
    // The picture, help file and siren the workstation lacks, into its own folder.
    fetchSharedResources(link, clientFolder());
    RemoteRaceFiles files(link, folder);
    auto fetch = [&](const std::string& name, bool listingText) {
        DebugLog("Fetch %s", name.c_str());
        const FileStatus status = files.fetch(name, listingText);
        if (status == FileStatus::Ok) fetched.copies.push_back(name);
        if (status == FileStatus::NotWritten) fetched.noRoom = true;
        return status;
    };
    // The key and division lists and the rules come as the server's loader reads them.
    for (const std::string& name : {std::string("KEYS"), std::string("DIVISION")}) {
        files.deleteCopy(name);
        (void)fetch(name, true);
    }
    for (const std::string& name :
         {database + ".val", database + ".val.xml", database + ".frm", std::string("Events.xml"), std::string("EVENTS")})
        (void)fetch(name, false);
    // The defaults: def.xml, else the older DEF file.
    if (fetch(database + ".def.xml", false) != FileStatus::Ok) (void)fetch(database + ".DEF", false);
    // The LOOK UP databases the rules name are the server's, never opened here: the rules
    // are read only once the form is.
    const std::string rules = database + ".ini";
    std::error_code ec;
    std::filesystem::remove(heldRules(folder, database), ec);
    files.deleteCopy(rules);
    if (fetch(rules, true) == FileStatus::Ok) {
        std::filesystem::rename(files.localPath(rules), heldRules(folder, database), ec);
        fetched.copies.pop_back();
    }
    fetched.mapping = fetchClientLocationMapping(files);
    if (fetched.mapping == FileStatus::Ok) fetched.copies.emplace_back("events_mapping.ini");
    fetched.records = serverRecordCount(link);
    if (std::optional<std::string> identity = fetchIdentity(link)) fetched.identity = std::move(*identity);
    else logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server's race has no identity");
    fetched.linkLost = link.lost();
    return fetched;
}

std::optional<std::string> ClientRace::fetchIdentity(TCPClient& link) {
    return link.exchange([](LinkExchange& x) -> std::optional<std::string> {
        if (!x.send(protocol::kRaceId)) return std::nullopt;
        std::optional<std::string> reply = x.receiveTextUntil(protocol::kRaceIdLength, protocol::raceIdProgress);
        if (!reply || protocol::isNak(*reply)) return std::nullopt;
        std::optional<std::string> identity = protocol::parseRaceIdReply(*reply);
        if (!identity) x.fail("the race's identity came in the wrong form");
        return identity;
    });
}

void ClientRace::putRulesInPlace(const std::filesystem::path& folder, const std::string& database) {
    std::error_code ec;
    const std::filesystem::path held = heldRules(folder, database);
    if (!std::filesystem::exists(held, ec)) return;
    RemoteRaceFiles* files = remoteRaceFiles();
    const std::string path = files ? files->pathForWriting(database + ".ini") : std::string();
    if (path.empty()) std::filesystem::remove(held, ec);
    else std::filesystem::rename(held, path, ec);
}

ClientRace::OpenStatus ClientRace::open(TCPClient& link) {
    std::optional<Fetched> fetched = std::move(fetched_);
    fetched_.reset();
    if (open_) {
        close();
        return OpenStatus::AlreadyOpen;
    }
    const std::optional<std::string> usable = usableDatabase(link);
    if (!usable) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server named no usable database");
        return OpenStatus::NoDatabase;
    }
    const std::string& database = *usable;
    const std::filesystem::path folder = clientWorkFolder(link.address(), link.port());
    // Files fetched beforehand were fetched into a folder prepared then.
    if (!fetched || fetched->database != database || fetched->folder != folder) {
        if (!prepareClientWorkFolder(folder)) return OpenStatus::NoWorkFolder;
        fetched = fetchFiles(link, database, folder);
    }
    raceFolder = folder.string() + "/";
    raceName = database;
    formName_ = database + ".frm";
    // From here every race file is the server's, fetched on demand; the fetched copies go
    // with the race.
    installRemoteRaceFiles(link);
    RemoteRaceFiles& files = *remoteRaceFiles();
    for (const std::string& name : fetched->copies) (void)files.pathForWriting(name);
    if (fetched->linkLost || link.lost()) {
        std::error_code ec;
        std::filesystem::remove(heldRules(folder, database), ec);
        removeRemoteRaceFiles();
        raceFolder.clear();
        raceName.clear();
        return OpenStatus::LinkLost;
    }
    master_ = std::make_unique<Master>();
    try {
        master_->buildDatabase(files.localPath(formName_));
    } catch (const std::exception& e) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__, formName_ + ": " + e.what());
    }
    putRulesInPlace(folder, database);
    // The field values and the defaults are read; their copies go. The form's goes once the
    // records' engine has read it too.
    for (const std::string& name : {database + ".val", database + ".def.xml", database + ".DEF"})
        files.deleteCopy(name);
    if (!master_->hasFields()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 (fetched->noRoom ? "The work folder's disk did not take the race's files: " : "Can't find file: ") +
                     formName_);
        files.deleteCopy(formName_);
        master_.reset();
        removeRemoteRaceFiles();
        raceFolder.clear();
        raceName.clear();
        return fetched->noRoom ? OpenStatus::NoRoom : OpenStatus::NoForm;
    }
    loadClientLocationMapping(files, fetched->mapping);
    RecordEngine& db = *master_->database();
    db.clearRecord();
    db.clearEntry();
    get_events();
    get_enter_edit();
    // The race is here: records, events and results now go to the server.
    installClientBackends(link, fetched->records);
    // The events' back end has read the older events file too; only now may its copy go.
    if (RemoteRaceFiles* installed = remoteRaceFiles()) {
        installed->deleteCopy(formName_);
        installed->deleteCopy("EVENTS");
    }
    open_ = true;
    identity_ = fetched->identity;
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Opened the race " + database + " of " + link.serverName());
    return OpenStatus::Ok;
}

void ClientRace::close() {
    if (!master_) return;
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Closing the race " + raceName);
    removeClientBackends();
    freeClientLocationMapping();
    // Nothing of the server's race is written here.
    master_->discard();
    master_.reset();
    raceFolder.clear();
    raceName.clear();
    open_ = false;
    identity_.clear();
}

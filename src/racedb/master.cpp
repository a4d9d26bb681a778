#include "racedb/master.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/fixed_text.h"
#include "core/function_name.h"
#include "core/line_reader.h"
#include "core/text_variables.h"
#include "core/main_loop.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/delimited_line.h"
#include "core/proper_case.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/delimited_import.h"
#include "racedb/entry_index.h"
#include "racedb/entry_records.h"
#include "racedb/entry_rules.h"
#include "racedb/events_file.h"
#include "racedb/journal_recovery.h"
#include "racedb/put_db.h"
#include "racedb/race_parts.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "racedb/search_area.h"
#include "racedb/update_rules.h"
#include "racedb/database_lock.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace {

Master* currentMaster = nullptr;

// The events follow the database: every event whose arrays cannot take the records any
// more grows with it. Runs on the thread that added records.
void growEvents(int capacity) {
    std::lock_guard lock(globalLock);
    for (LocalEventResults* e = eventList; e; e = e->next())
        if (e->getAllocatedMemorySize() <= capacity) e->AllocateNewMemorySize(capacity + 10);
}

}  // namespace

std::string banditRecord(RecordEngine& database) {
    database.clearEntry();
    FieldDef* first = database.form;
    while (first && !isDataField(first)) first = first->next;
    if (first && first->entryText) {
        int width = first->length;
        {
            DatabaseState::ReadLock lock = dbState().readLock();
            if (SearchArea* area = dbState().searchAreas) width = area->searchLength;
        }
        std::string bandit = Settings.banditNumber;
        rightJustify(bandit, static_cast<size_t>(std::max(width, 0)));
        copyToField(first->entryText, bandit, first->length);
    }
    return database.packRecord(true);
}

bool convertCdaFile(RecordEngine& database, FILE* cda, const std::string& dataFilePath) {
    const int length = database.recordLength;
    if (length < 2) return false;
    platform::AtomicFileWriter writer(dataFilePath);
    if (!writer.isOpen()) return false;
    std::string record(static_cast<size_t>(length), ' ');
    std::string line;
    while (readLine(line, static_cast<size_t>(2 * length), cda)) {
        std::fill(record.begin(), record.end(), ' ');
        LineListPtr values = split_delimited_line(line, ',');
        const LineList* value = values.get();
        for (const FieldDef* f = database.form; f && value; f = f->next) {
            if (!isDataField(f)) continue;
            std::string text = value->text;
            value = value->next.get();
            const size_t width = static_cast<size_t>(std::max(f->length, 0));
            if (f->rightJustified()) rightJustify(text, width);
            else padBlanks(text, width);
            if (f->characterType() == kTypeLettersUpper || f->characterType() == kTypeUpper)
                for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (f->caseRule == kCaseLower)
                for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (f->caseRule == kCaseProper) proper_case(text);
            if (f->offset + f->length <= length - 2)
                record.replace(static_cast<size_t>(f->offset), width, text, 0, width);
        }
        record[static_cast<size_t>(length) - 2] = '\r';
        record[static_cast<size_t>(length) - 1] = '\n';
        if (!writer.write(record)) return false;
    }
    return writer.commit();
}

Master::Master() {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ CONSTRUCTOR __");
    currentMaster = this;
}

Master::~Master() {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ DESTRUCTOR __");
    discard();
    if (currentMaster == this) currentMaster = nullptr;
}

Master* Master::current() { return currentMaster; }

void Master::buildDatabase(const std::string& formPath) {
    if (loaded_) ClearMemory();
    else discard();
    try {
        database_ = std::make_unique<RecordEngine>(formPath);
    } catch (const char* error) {
        dbState().clear();
        throw std::runtime_error(error ? error : "Can't open file");
    } catch (...) {
        // Nothing of a database that failed to build is kept.
        dbState().clear();
        throw;
    }
}

bool Master::hasFields() const { return database_ && database_->countDataFields() > 0; }

int Master::formRows() const { return database_ && database_->form ? database_->form->row : kDefaultScreenRows; }

int Master::formColumns() const { return database_ && database_->form ? database_->form->col : kDefaultScreenColumns; }

bool Master::ent() {
    RecordEngine& db = *database_;
    const std::string path = platform::resolveExistingPath(raceFilePath("DTA"));
    FILE* file = platform::openFile(path, "r+b");
    if (!file) {
        if (platform::fileExists(path)) {
            // A data file that cannot be written is never replaced.
            warningBox("Cannot open database %s. Is it read-only?", path.c_str());
            return false;
        }
        if (FILE* cda = platform::openFile(raceFilePath("CDA"), "rb")) {
            bool converted = convertCdaFile(db, cda, path);
            std::fclose(cda);
            if (!converted) {
                warningBox("Cannot open database %s. Is it read-only?", path.c_str());
                return false;
            }
        } else {
            if (!platform::writeFileAtomically(path, banditRecord(db))) {
                warningBox("Cannot open database %s. Is it read-only?", path.c_str());
                return false;
            }
        }
        file = platform::openFile(path, "r+b");
        if (!file) {
            warningBox("Cannot open database %s. Is it read-only?", path.c_str());
            return false;
        }
    }
    db.clearRecord();
    db.clearEntry();
    std::fclose(file);

    // The bib index is built when it is first asked for (RecordStore::bibIndex), not here:
    // nothing that opening the race starts reads it.
    loadDTA();
    {
        std::lock_guard lock(globalLock);
        get_events();
    }
    // Its question comes now, while the user is opening the race: no read waits for it.
    raceParts().loadLocationMapping(*this);
    if (Settings.autoEnableTimer) {
        get_space();
        raceParts().startDevices(*this);
    }
    return true;
}

void Master::openRace() {
    if (!database_) throw std::runtime_error("No race database");
    setResultsDatabase(&resultsView_);
    DebugLog("Master::openRace: call ent()");
    if (!ent()) {
        discard();
        throw std::runtime_error("The data file cannot be opened");
    }
    DebugLog("Done ent()");
    {
        std::lock_guard lock(globalLock);
        get_space();
    }
    DebugLog("Got space");
    get_enter_edit();
    DebugLog("open database");
    if (!openDataFileHandle()) warningBox("Can't open database");
    DebugLog("Database opened: %d", dbState().dataFileHandle);
    capacityListener_ = dbState().addCapacityListener(growEvents);
    loaded_ = true;
    {
        // Nothing of the put-back waits for a person: the desks and the device rows are not
        // served yet. A save it cannot make (a full disk) is told in a notice.
        const NoticeBoxesScope noticesOnly;
        openReadJournal();
    }
    raceParts().raceOpened(*this);
}

void Master::startRace() {
    logMethodStart(QV_HERE, __LINE__);
    DebugLog(QV_HERE);
    if (Settings.tcpServerPort != 0) {
        logWrite(LOG_INFO, QV_HERE, __LINE__, "Starting the thread <SetupWindow Master Server Start>.");
        raceParts().startServer(*this);
    }
    if (!startupListing.empty()) raceParts().runStartupListing(*this, startupListing);
}

bool reloadRaceAfterImport() {
    Master* race = Master::current();
    if (!race || !race->databaseLoaded()) return false;
    race->reloadAfterImport();
    return true;
}

void Master::reloadAfterImport() {
    {
        std::lock_guard lock(globalLock);
        get_events();
        get_space();
    }
    refreshEntryIndex();
    Enter::UpdateAllEntries();
}

uint64_t Master::rulesFileTime() const { return entryRuleSettings().rulesFileTime; }

void Master::reloadRules() {
    // Device and listing threads read the rules and the standard fields.
    std::lock_guard lock(globalLock);
    reloadEntryRules();
    if (database_) database_->findStandardFields();
}

bool Master::markMappedField(const std::string& name) {
    if (!database_) return false;
    FieldDef* label = database_->findField(name);
    if (!label || !isDataField(label->next)) return false;
    label->next->trackModified = 1;
    return true;
}

int Master::addStopper(std::string name, std::function<void()> stopAndWait) {
    int id = nextStopperId_++;
    stoppers_.push_back({id, std::move(name), std::move(stopAndWait)});
    return id;
}

void Master::removeStopper(int id) {
    std::erase_if(stoppers_, [id](const Stopper& s) { return s.id == id; });
}

void Master::runStoppers() {
    // Taken out first: a stopper may remove itself.
    std::vector<Stopper> stoppers = std::move(stoppers_);
    stoppers_.clear();
    for (auto it = stoppers.rbegin(); it != stoppers.rend(); ++it) {
        DebugLog("Stopping %s", it->name.c_str());
        if (it->stopAndWait) it->stopAndWait();
    }
}

void Master::closeDataFile() {
    std::lock_guard lock(globalLock);
    DatabaseState& db = dbState();
    if (db.dataFileHandle >= 0) ::close(db.dataFileHandle);
    db.dataFileHandle = -1;
}

void Master::freeEvents(bool write) {
    std::lock_guard lock(globalLock);
    if (write) {
        endReadJournal(free_events());
        return;
    }
    endReadJournal(false);
    while (eventList) {
        LocalEventResults* next = eventList->next();
        delete eventList;
        eventList = next;
    }
}

void Master::free_database() {
    if (capacityListener_) dbState().removeCapacityListener(capacityListener_);
    capacityListener_ = 0;
    releasePutDbDatabase();
    clearEntryIndex();
    if (resultsDatabase() == &resultsView_) setResultsDatabase(nullptr);
    database_.reset();
    dbState().clear();
}

void Master::ClearMemory() {
    logMethodStart(QV_HERE, __LINE__);
    // Nothing may use the race while it is freed.
    runStoppers();
    closeDataFile();
    freeEvents(true);
    raceParts().raceClosed();
    free_database();
    flush_eelist();
    setCustomVariables(nullptr);
    autoRunList.clear();
    loaded_ = false;
}

void Master::discard() {
    runStoppers();
    freeEvents(false);
    raceParts().raceClosed();
    if (database_ || capacityListener_) free_database();
    flush_eelist();
    setCustomVariables(nullptr);
    autoRunList.clear();
    loaded_ = false;
}

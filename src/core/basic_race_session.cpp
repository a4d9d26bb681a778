/*
 * Opens a race's database, events and device rows in a fixed order and takes them down again.
 * buildDatabase makes the database that openRace needs; openRace loads the data file or starts a
 * new one, then builds the index, the events and the rows. clearMemory and the destructor both end
 * in discard, which uses loaded_ to tell whether the opening got through.
 */
#include "core/basic_race_session.h"

#include "core/main_loop.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/text_files.h"
#include "platform/file_access.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/delimited_import.h"
#include "racedb/events_file.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/results_database_view.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"

#include <cstring>
#include <stdexcept>

BasicRaceSession::BasicRaceSession() = default;

BasicRaceSession::~BasicRaceSession() { discard(); }

void BasicRaceSession::buildDatabase(const std::string& formPath) {
    try {
        database_ = std::make_unique<SMS>(formPath);
    } catch (const char* reason) {
        // A plain string would slip past handlers for std::exception, so its text goes on in a
        // runtime_error.
        throw std::runtime_error(reason);
    }
}

bool BasicRaceSession::hasFields() const { return database_ && database_->form; }
int BasicRaceSession::formRows() const { return hasFields() ? database_->form->row : kDefaultScreenRows; }
int BasicRaceSession::formColumns() const { return hasFields() ? database_->form->col : kDefaultScreenColumns; }

void BasicRaceSession::openRace() {
    if (!openDataFileHandle()) throw std::runtime_error("Can't open database");
    loadDTA();
    if (dbState().n_records == 0) {
        // A new data file starts with the bandit record: the "Bandit number" in the first
        // search field, right-justified to its search length.
        database_->clearEntry();
        if (FieldDef* bib = database_->firstSearchField(); bib && bib->entryText) {
            std::string number = Settings.banditNumber;
            // A search length of zero falls back to the field's length. With width 5 the number
            // "999" becomes two blanks and "999"; the copy below stops at the field's length.
            int width = bib->searchLength > 0 ? bib->searchLength : bib->length;
            if (static_cast<int>(number.size()) < width) number.insert(0, width - number.size(), ' ');
            std::memcpy(bib->entryText, number.data(), std::min<size_t>(number.size(), bib->length));
        }
        std::string image = database_->packRecord(true);
        appendRecordImage(image.data(), static_cast<int>(image.size()));
    }
    buildBibIndex();
    database_->findStandardFields();
    setResultsDatabase(&view_);
    get_events();
    get_space();
    // An import changes the records: the events' arrays follow (their results written first).
    importFinishedHook() = [] {
        get_events();
        get_space();
    };
    noteRulesFile();
    // Set before the rows start, so that discard() stops them even if starting them throws.
    loaded_ = true;
    startSavedDeviceRows();
}

void BasicRaceSession::noteRulesFile() {
    rulesTime_ = getFileTime(platform::resolveExistingPath(raceFilePath("INI")));
    ++rulesLoads_;
}

void BasicRaceSession::reloadRules() {
    noteRulesFile();
    if (database_) database_->findStandardFields();
}

bool BasicRaceSession::markMappedField(const std::string& name) {
    if (!database_) return false;
    FieldDef* label = database_->findField(name);
    if (!label || !label->next) return false;
    // The mark goes on the field after the named one, so a name found at the end of the list gives
    // false.
    label->next->trackModified = 1;
    return true;
}

void BasicRaceSession::clearMemory() {
    // free_events() has to come first, since discard() leaves it no events.
    if (loaded_) free_events();
    discard();
}

void BasicRaceSession::discard() {
    // The rows stop before the events and the database go, so that no row works on freed data.
    if (loaded_) stopDeviceRows();
    // Events freed here are not written.
    while (eventList) {
        RESDEF* next = eventList->next;
        delete eventList;
        eventList = next;
    }
    // Only this session's own view is withdrawn; one set by another session stays.
    if (resultsDatabase() == &view_) setResultsDatabase(nullptr);
    if (loaded_) importFinishedHook() = nullptr;
    autoRunList.clear();
    if (database_ || loaded_) dbState().clear();
    database_.reset();
    loaded_ = false;
    rulesTime_ = 0;
    rulesLoads_ = 0;
}

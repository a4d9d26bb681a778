#pragma once
// RecordEngine: the record engine of a race database. Built over a form, it holds five value buffers
// (read, saved, entry, ditto, defaults), reads and writes the fixed-width records of the
// race's data file <race>.DTA through the shared handle, and reaches the search areas of
// the shared database state (database_state.h). Each thread that works on records has its
// own RecordEngine; all of them share one handle, one record count and one set of search areas.
//
// A record of the data file holds the data fields in form order, each at its length and
// blank-padded (right-justified fields on the left), then CR LF. A record whose first byte is
// a backslash is deleted. Record 0 is the bandit record.
//
// Its files: record_engine.cpp (buffers, records and fields), look_up.cpp (the race's
// rules file: LOOK UP and MASTER DATABASE), defaults_file.cpp (<race>.def.xml),
// validation_file.cpp (<race>.val.xml).

#include "racedb/field_def.h"
#include "racedb/field_values.h"
#include "racedb/look_up.h"
#include "racedb/record_store.h"

#include <memory>
#include <string>
#include <vector>

class RecordEngine {
public:
    struct DesignOnly {};

    // An empty database object.
    RecordEngine();
    // Over a form that the caller keeps; sets the database up.
    explicit RecordEngine(FieldDef* form);
    // For the screen designer: keeps the form; no buffers (the window side builds controls).
    RecordEngine(FieldDef* form, DesignOnly);
    // Reads the form; throws "Can't open file" (const char*) when it cannot be read. The
    // first database built this way while none is registered becomes the race's main
    // database and sets up the shared search areas.
    explicit RecordEngine(const std::string& formPath);
    // A client connection's database over the same form as the main database: buffers, the
    // master's LOOK UP entries, validation; the user calls setFieldOffsets with the master.
    RecordEngine(const std::string& formPath, RecordEngine* master);
    // A workstation's database over the race's form: buffers, offsets, defaults and
    // validation, but no data file, search areas, standard fields of the shared state or LOOK
    // UP databases. Its record and field reads and writes go through `records` (the server's
    // records over the link), which outlives it. Throws as the form-path constructor.
    RecordEngine(const std::string& formPath, RecordStore& records);
    virtual ~RecordEngine();
    RecordEngine(const RecordEngine&) = delete;
    RecordEngine& operator=(const RecordEngine&) = delete;

    FieldDef* form = nullptr;
    std::vector<std::unique_ptr<LookUp>> lookUps;
    FieldValueList readBuffer, savedBuffer, entryBuffer, dittoBuffer, defaultsBuffer;
    // The database named by the MASTER DATABASE keyword, when one was opened.
    std::unique_ptr<RecordEngine> master;
    int recordLength = 0;
    // The LOOK UP entries were copied from another database.
    bool borrowed = false;

    bool isMainDatabase() const;
    // A workstation's engine: its records, keys and files are the server's.
    bool isWorkstation() const { return role_ == Role::Workstation; }

    // --- Buffers ---
    void blankValues(FieldValueList& list) { blankValueList(list); }
    void clearRecord() { blankValueList(readBuffer); }
    void clearEntry() { blankValueList(entryBuffer); }
    void copyDefaultsToRecord() { copyValues(readBuffer, defaultsBuffer); }
    void copyDefaultsToEntry() { copyValues(entryBuffer, defaultsBuffer); }
    void copyRecordToEntry() { copyValues(entryBuffer, readBuffer); }
    void copyEntryToDefaults() { copyValues(defaultsBuffer, entryBuffer); }
    void copyEntryToRecord() { copyValues(readBuffer, entryBuffer); }
    void copyEntryToDitto() { copyValues(dittoBuffer, entryBuffer); }
    void copyRecordToSaved() { moveBufptr(readBuffer, savedBuffer); }
    void copySavedToRecord() { moveBufptr(savedBuffer, readBuffer); }
    // Copies each value whole; a value without room or a source shorter than its
    // destination is logged and warned about, and skipped.
    void moveBufptr(const FieldValueList& source, FieldValueList& destination);

    // A record image of recordLength bytes from the read buffer (the entry buffer when
    // fromEntry): blanks, each value up to its field length unless it equals the field's
    // template, then CR LF.
    void packRecord(char* image, bool fromEntry = false) const;
    std::string packRecord(bool fromEntry = false) const;
    // Copies each field's bytes of an image into the read buffer (the entry buffer when asked).
    void unpackRecord(const char* image, bool toEntry = false);

    // --- Record input and output (record numbers from 0) ---
    // 0 when record n was read into the read buffer (entry buffer when asked); 1 for an empty
    // database, a number out of range or a failed or short read, with the buffer unchanged.
    int ReadRec(int n, bool toEntry = false);
    // 0 when the entry buffer (read buffer when asked) was written as record n with its
    // keys, live flag and count (writeRecord); 1 for an empty database, a number out of
    // range or a failed or short write.
    int WriteRec(int n, bool fromRead = false);
    // Reads a field of record n into its read text (entry text when asked), terminated;
    // true on a failed or short read.
    bool ReadField(int n, FieldDef* field, bool toEntry = false);
    // The same into a caller's buffer of length + 1.
    bool ReadFieldBuffer(int n, const FieldDef* field, char* buffer);
    // Writes the field's entry text as field of record n (writeRecord, the record keeping its
    // live flag); false when the write failed or n is out of range (nothing is then changed).
    bool WriteField(FieldDef* field, int n);
    // Blanks the data field with that entry number in every live record from record 1 on.
    void clearFieldInAllRecords(int entryNumber);

    // --- Form lookups ---
    FieldDef* findField(std::string_view name, int* number = nullptr) { return findFieldInList(form, name, number); }
    FieldDef* getField(int n) { return findFieldByNumber(form, n); }
    int countDataFields() const { return ::countDataFields(form); }
    FieldDef* firstSearchField();
    // The first search field of the race's main database; the first entry when there are no
    // search areas at all.
    FieldDef* mainSearchField();
    // The field whose edit control has the focus; the first entry when no window has it;
    // the first field that takes input when the focus is elsewhere.
    FieldDef* focusedField(bool includeProtected);
    // The field covering the screen cell, else the next in screen order, else the first
    // field that takes input (the focus moves as in nextField).
    FieldDef* fieldAtPosition(int row, int column);

    // --- Validation, defaults, keyword files and LOOK UP databases ---
    void readValidation(RecordEngine* masterDatabase = nullptr);
    void writeValidation();
    // True when <race>.def.xml is missing.
    bool readDefaults();
    // True when the file cannot be created.
    bool writeDefaults();
    // True when the database ends with no LOOK UP entries.
    bool readRaceKeywords(const std::string& path);
    std::unique_ptr<LookUp> openLookUp(const std::string& path, bool replace);
    // 0 nothing copied, 1 values copied, 2 auto-add problem.
    int lookUp(bool forceAdd, const char* fieldName, bool replaceAll, bool quiet);
    int lookUpEntry(LookUp& entry, bool forceAdd, bool replaceAll, bool quiet);
    void copyLookUps(RecordEngine& masterDatabase);
    void freeLookUps();

    // Resets and sets the standard fields of the shared state; the division field's length.
    int findStandardFields();
    // The data fields after the labels "SEX" (else "GENDER") and "AGE" (else the field of the
    // "Age field" setting); null when the form has none.
    FieldDef* sexField();
    FieldDef* ageField();

    // Builds the buffers, reads defaults, links the form, sets offsets, reads validation and
    // keyword files.
    void setupBuffers();

    // The database named by MASTER DATABASE: set up over its own form with the race's
    // validation and defaults, but neither shared search areas, standard fields nor keyword
    // files (so a master never opens a master again). Throws as the form-path constructor.
    static std::unique_ptr<RecordEngine> openMasterDatabase(const std::string& formPath);

private:
    enum class Role { Plain, Main, MasterDatabase, Workstation };
    RecordEngine(const std::string& formPath, Role role);
    // Registers the main database and sets the buffers up; a failure unregisters it again.
    void setupAsRole();
    void buildBuffers();
    bool readLegacyValidation(const std::string& path);
    // Right-trims the keys of LOOK UP entries without SEARCH ENTIRE FIELD and opens the
    // data files of entries that have none open.
    void finishLookUps();

    FormPtr ownedForm_;
    Role role_ = Role::Plain;
    bool setUp_ = false;
    std::vector<char> scratch_;  // one record image
    // Where a workstation's records are; null: the race's data file.
    RecordStore* records_ = nullptr;
    FieldDef* fieldAfterLabel(const char* name);
    // Record n through records_ into `image`; false when it could not be read whole.
    bool readStoredRecord(int n, std::string& image);
};

// Links each data field's text to its value in the read buffer / entryText to the entry buffer.
void linkReadBuffer(FieldDef* form, FieldValueList& list);
void linkEntryBuffer(FieldDef* form, FieldValueList& list);

// Copies the text into the field's entry text (read text when not toEntry) up to its end or
// width, then blanks to width. A tracked field that changed stamps record n as modified in
// the database (the main database when none is given).
void setFieldValue(FieldDef* field, const char* text, int width, int n, bool toEntry, RecordEngine* database = nullptr);

// True when the field's entry text is all blanks up to its length.
bool isBlankEntry(const FieldDef* field);

// The message that the form constructors throw.
inline constexpr const char* kCantOpenFile = "Can't open file";

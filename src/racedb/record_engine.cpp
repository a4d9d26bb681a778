#include "racedb/record_engine.h"

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/fixed_text.h"
#include "core/function_name.h"
#include "core/line_reader.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/file_access.h"
#include "racedb/corruption_warning.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/form_file.h"
#include "racedb/record_keys.h"
#include "racedb/record_write.h"
#include "racedb/search_area.h"
#include "racedb/race_windows.h"
#include "racedb/database_lock.h"

#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

void clearControlPointers(FieldDef* form) {
    for (FieldDef* f = form; f; f = f->next) {
        if (isDataField(f)) f->editControl = nullptr;
        if (f->kind == kKindLabel) f->labelControl = nullptr;
    }
}

// The value's characters up to its terminator, at most the field's length.
std::string_view valueOf(const char* text, int length) {
    return text ? std::string_view(text, strnlen(text, static_cast<size_t>(length))) : std::string_view();
}

}  // namespace

void linkReadBuffer(FieldDef* form, FieldValueList& list) {
    int i = 0;
    for (FieldDef* f = form; f && i < list.size(); f = f->next)
        if (isDataField(f)) f->text = list.text(i++);
}

void linkEntryBuffer(FieldDef* form, FieldValueList& list) {
    int i = 0;
    for (FieldDef* f = form; f && i < list.size(); f = f->next)
        if (isDataField(f)) f->entryText = list.text(i++);
}

bool isBlankEntry(const FieldDef* field) {
    if (!field->entryText) return true;
    for (int i = 0; i < field->length && field->entryText[i]; ++i)
        if (field->entryText[i] != ' ') return false;
    return true;
}

RecordEngine::RecordEngine() = default;

RecordEngine::RecordEngine(FieldDef* formList) : form(formList) {
    clearControlPointers(form);
    role_ = dbState().mainDatabase ? Role::Plain : Role::Main;
    setupAsRole();
}

RecordEngine::RecordEngine(FieldDef* formList, DesignOnly) : form(formList) {}

RecordEngine::RecordEngine(const std::string& formPath)
    : RecordEngine(formPath, dbState().mainDatabase ? Role::Plain : Role::Main) {}

RecordEngine::RecordEngine(const std::string& formPath, Role role) {
    ownedForm_.reset(readFormFile(formPath));
    if (!ownedForm_) throw kCantOpenFile;
    form = ownedForm_.get();
    clearControlPointers(form);
    role_ = role;
    setupAsRole();
}

RecordEngine::RecordEngine(const std::string& formPath, RecordEngine* masterDatabase) {
    ownedForm_.reset(readFormFile(formPath));
    if (!ownedForm_) throw kCantOpenFile;
    form = ownedForm_.get();
    clearControlPointers(form);
    borrowed = masterDatabase != nullptr;
    buildBuffers();
    linkReadBuffer(form, readBuffer);
    linkEntryBuffer(form, entryBuffer);
    recordLength = ::recordLength(form);
    scratch_.resize(static_cast<size_t>(recordLength));
    if (masterDatabase) copyLookUps(*masterDatabase);
    readValidation(masterDatabase);
    if (lookUps.empty() && readRaceKeywords(raceFilePath("ini"))) readRaceKeywords(raceFilePath("val"));
}

RecordEngine::RecordEngine(const std::string& formPath, RecordStore& records) : records_(&records) {
    ownedForm_.reset(readFormFile(formPath));
    if (!ownedForm_) throw kCantOpenFile;
    form = ownedForm_.get();
    clearControlPointers(form);
    role_ = Role::Workstation;
    setupAsRole();
}

RecordEngine::~RecordEngine() {
    freeLookUps();
    if (dbState().mainDatabase == this) dbState().mainDatabase = nullptr;
}

void RecordEngine::setupAsRole() {
    if (role_ == Role::Main) dbState().mainDatabase = this;
    try {
        setupBuffers();
    } catch (...) {
        // A database that failed to build is never left behind as the main database.
        if (dbState().mainDatabase == this) dbState().mainDatabase = nullptr;
        throw;
    }
}

bool RecordEngine::isMainDatabase() const { return role_ == Role::Main; }

void RecordEngine::buildBuffers() {
    readBuffer = FieldValueList(form);
    entryBuffer = FieldValueList(form);
    defaultsBuffer = FieldValueList(form);
    dittoBuffer = FieldValueList(form);
    savedBuffer = FieldValueList(form);
}

void RecordEngine::setupBuffers() {
    buildBuffers();
    if (readDefaults()) {
        if (FILE* file = platform::openFile(raceFilePath("DEF"), "rb")) {
            readValueLines(file, defaultsBuffer);
            std::fclose(file);
        }
    }
    linkReadBuffer(form, readBuffer);
    linkEntryBuffer(form, entryBuffer);
    recordLength = ::recordLength(form);
    scratch_.resize(static_cast<size_t>(recordLength));
    if (role_ == Role::Main) dbState().recordLength = recordLength;
    if (role_ == Role::MasterDatabase || role_ == Role::Workstation) {
        // A master database and a workstation's keep to their own form: offsets only, no
        // shared areas.
        int offset = 0;
        for (FieldDef* f = form; f; f = f->next)
            if (isDataField(f)) {
                f->offset = offset;
                offset += f->length;
            }
    } else {
        setFieldOffsets(this, nullptr);
    }
    readValidation();
    if (role_ != Role::MasterDatabase && role_ != Role::Workstation) {
        if (role_ == Role::Main) findStandardFields();
        if (readRaceKeywords(raceFilePath("ini"))) readRaceKeywords(raceFilePath("val"));
    }
    setUp_ = true;
}

std::unique_ptr<RecordEngine> RecordEngine::openMasterDatabase(const std::string& formPath) {
    return std::unique_ptr<RecordEngine>(new RecordEngine(formPath, Role::MasterDatabase));
}

void RecordEngine::moveBufptr(const FieldValueList& source, FieldValueList& destination) {
    int n = std::min(source.size(), destination.size());
    for (int i = 0; i < n; ++i) {
        if (source.length(i) < destination.length(i)) {
            logWrite(LOG_ERROR, QV_HERE, __LINE__, "Memory corruption on move");
            showCorruptionWarning("Memory corruption detected.");
            continue;
        }
        std::memcpy(destination.text(i), source.text(i), static_cast<size_t>(destination.length(i)) + 1);
    }
}

void RecordEngine::packRecord(char* image, bool fromEntry) const {
    std::memset(image, ' ', static_cast<size_t>(recordLength));
    const FieldValueList& values = fromEntry ? entryBuffer : readBuffer;
    int i = 0;
    for (const FieldDef* f = form; f && i < values.size(); f = f->next) {
        if (!isDataField(f)) continue;
        std::string_view value = values.value(i++);
        size_t n = std::min(value.size(), static_cast<size_t>(f->length));
        bool isTemplate = f->hasTemplate() && f->templateText.compare(0, n, value.substr(0, n)) == 0;
        if (!isTemplate && f->offset + static_cast<int>(n) <= recordLength - 2)
            std::memcpy(image + f->offset, value.data(), n);
    }
    if (recordLength >= 2) {
        image[recordLength - 2] = '\r';
        image[recordLength - 1] = '\n';
    }
}

std::string RecordEngine::packRecord(bool fromEntry) const {
    std::string image(static_cast<size_t>(recordLength), ' ');
    packRecord(image.data(), fromEntry);
    return image;
}

void RecordEngine::unpackRecord(const char* image, bool toEntry) {
    FieldValueList& values = toEntry ? entryBuffer : readBuffer;
    int i = 0;
    for (FieldDef* f = form; f && i < values.size(); f = f->next) {
        if (!isDataField(f)) continue;
        char* text = values.text(i);
        int length = values.length(i++);
        if (f->offset + length > recordLength) continue;
        std::memcpy(text, image + f->offset, static_cast<size_t>(length));
        text[length] = '\0';
    }
}

bool RecordEngine::readStoredRecord(int n, std::string& image) {
    return records_->read(n, image) == RecordStatus::Ok && image.size() == static_cast<size_t>(recordLength);
}

int RecordEngine::ReadRec(int n, bool toEntry) {
    if (records_) {
        std::string image;
        if (!readStoredRecord(n, image)) return 1;
        unpackRecord(image.data(), toEntry);
        return 0;
    }
    DatabaseState& db = dbState();
    if (recordLength <= 0 || db.n_records <= 0) return 1;
    {
        std::lock_guard lock(globalLock);
        if (n < 0 || n >= db.n_records || db.dataFileHandle < 0) return 1;
        ssize_t got = ::pread(db.dataFileHandle, scratch_.data(), scratch_.size(),
                              static_cast<off_t>(n) * static_cast<off_t>(recordLength));
        if (got != static_cast<ssize_t>(scratch_.size())) return 1;
    }
    unpackRecord(scratch_.data(), toEntry);
    return 0;
}

int RecordEngine::WriteRec(int n, bool fromRead) {
    if (records_) return n >= 0 && records_->write(n, packRecord(!fromRead)) == RecordStatus::Ok ? 0 : 1;
    if (recordLength <= 0 || n < 0 || n >= dbState().n_records) return 1;
    RecordWrite write{n, packRecord(!fromRead)};
    return writeRecord(write) == RecordStatus::Ok ? 0 : 1;
}

bool RecordEngine::ReadFieldBuffer(int n, const FieldDef* field, char* buffer) {
    DatabaseState& db = dbState();
    if (!isDataField(field)) return true;
    if (records_) {
        std::string image;
        const bool read = field->offset >= 0 && field->offset + field->length <= recordLength &&
                          readStoredRecord(n, image);
        if (read) std::memcpy(buffer, image.data() + field->offset, static_cast<size_t>(field->length));
        buffer[read ? field->length : 0] = '\0';
        return !read;
    }
    std::lock_guard lock(globalLock);
    if (n < 0 || n >= db.n_records || db.dataFileHandle < 0) return true;
    ssize_t got = ::pread(db.dataFileHandle, buffer, static_cast<size_t>(field->length),
                          static_cast<off_t>(n) * static_cast<off_t>(recordLength) + field->offset);
    buffer[got > 0 ? got : 0] = '\0';
    return got != field->length;
}

bool RecordEngine::ReadField(int n, FieldDef* field, bool toEntry) {
    if (!isDataField(field)) return true;
    char* target = toEntry ? field->entryText : field->text;
    if (!target) return true;
    return ReadFieldBuffer(n, field, target);
}

bool RecordEngine::WriteField(FieldDef* field, int n) {
    DatabaseState& db = dbState();
    if (!isDataField(field) || !field->entryText) return false;
    const int length = records_ ? recordLength : db.recordLength > 0 ? db.recordLength : recordLength;
    if (length <= 2 || field->offset < 0 || field->offset + field->length > length - 2) return false;
    std::string value(valueOf(field->entryText, field->length));
    value.resize(static_cast<size_t>(field->length), ' ');
    if (records_) {
        // The store keeps the record live or deleted.
        std::string image;
        if (!readStoredRecord(n, image)) return false;
        image.replace(static_cast<size_t>(field->offset), value.size(), value);
        return records_->write(n, image) == RecordStatus::Ok;
    }
    // The record is read and written back under one hold of the lock; it stays live or deleted.
    std::lock_guard lock(globalLock);
    RecordWrite write{n, std::string(static_cast<size_t>(length), ' '), true};
    if (readRecordImage(n, write.image.data(), length) != 0) return false;
    write.image.replace(static_cast<size_t>(field->offset), value.size(), value);
    return writeRecord(write) == RecordStatus::Ok;
}

void RecordEngine::clearFieldInAllRecords(int entryNumber) {
    FieldDef* field = getField(entryNumber);
    if (!field || !field->entryText) return;
    std::memset(field->entryText, ' ', static_cast<size_t>(field->length));
    for (int n = 1; n < dbState().n_records; ++n)
        if (dbState().isLive(n)) WriteField(field, n);
}

FieldDef* RecordEngine::firstSearchField() {
    for (FieldDef* f = form; f; f = f->next)
        if (isDataField(f) && f->isSearchField()) return f;
    return nullptr;
}

FieldDef* RecordEngine::mainSearchField() {
    RecordEngine* main = dbState().mainDatabase ? dbState().mainDatabase : this;
    if (!dbState().searchAreas) return main->form;
    return main->firstSearchField();
}

FieldDef* RecordEngine::focusedField(bool includeProtected) {
    FieldDef* focused = nullptr;
    FocusState state = raceWindows().focusedField(form, focused);
    if (state == FocusState::NoWindow) return form;
    if (state == FocusState::OnField && focused) return focused;
    for (FieldDef* f = form; f; f = f->next)
        if (isDataField(f) && (includeProtected || !f->isProtected())) return f;
    return nullptr;
}

FieldDef* RecordEngine::fieldAtPosition(int row, int column) {
    FieldDef* after = nullptr;
    for (FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f) || f->isProtected()) continue;
        if (f->row == row && column >= f->col && column < f->col + f->length) {
            after = f;
            break;
        }
        if (!after && (f->row > row || (f->row == row && f->col > column))) after = f;
    }
    if (after) {
        if (after->editControl) raceWindows().focusField(*after);
        return after;
    }
    return form ? nextField(form, false) : nullptr;
}

int RecordEngine::findStandardFields() {
    DatabaseState& db = dbState();
    db.sexField = db.ageField = db.divisionField = StandardField{};
    auto take = [&](StandardField& standard, FieldDef* field) {
        if (!field) return;
        standard.field = field;
        standard.text = field->text;
        standard.entryText = field->entryText;
        standard.length = field->length;
        standard.area = findSearchArea(db.searchAreas, field->entryNumber);
    };
    take(db.sexField, sexField());
    take(db.ageField, ageField());
    take(db.divisionField, fieldAfterLabel("DIV"));
    return db.divisionField.field ? db.divisionField.length : 0;
}

FieldDef* RecordEngine::fieldAfterLabel(const char* name) {
    FieldDef* label = findField(name);
    return label ? label->next : nullptr;
}

FieldDef* RecordEngine::sexField() {
    FieldDef* sex = fieldAfterLabel("SEX");
    return sex ? sex : fieldAfterLabel("GENDER");
}

FieldDef* RecordEngine::ageField() {
    FieldDef* age = fieldAfterLabel("AGE");
    return age ? age : getField(Settings.ageField);
}

void setFieldValue(FieldDef* field, const char* text, int width, int n, bool toEntry, RecordEngine* database) {
    char* target = toEntry ? field->entryText : field->text;
    if (!target || width <= 0) return;
    bool changed = false;
    int i = 0;
    for (; i < width && text && text[i]; ++i) {
        changed |= target[i] != text[i];
        target[i] = text[i];
    }
    for (; i < width; ++i) {
        changed |= target[i] != ' ';
        target[i] = ' ';
    }
    if (!field->trackModified || !changed) return;
    RecordEngine* db = database ? database : dbState().mainDatabase;
    if (!db) return;
    if (stamp_modified(*db, n, toEntry, 0) && Settings.modifiedField != 0) {
        if (FieldDef* modified = db->getField(Settings.modifiedField)) db->WriteField(modified, n);
    }
}

/*
 * Fills the fields of a race entry from the record of another database whose key matches the typed
 * one, and can append the entry there when nothing matches. readRaceKeywords builds the entries
 * through openLookUp, then finishLookUps prepares the keys and opens the data files once the
 * options are known. lookUp then runs the entries against the current text. Form fields point
 * straight at the race's entry text, so filling a form field changes the race entry itself.
 * copyLookUps gives another database its own bindings over the same file and keys, which the
 * source's mutex guards.
 */
#include "racedb/look_up.h"

#include "core/event_log.h"
#include "core/fixed_text.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "platform/file_access.h"
#include "racedb/database_state.h"
#include "racedb/form_file.h"
#include "racedb/race_keywords.h"
#include "racedb/record_engine.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Runs when the last entry sharing the source goes, so the file stays open while any copy still
// uses it.
LookUpSource::~LookUpSource() {
    if (file) std::fclose(file);
}

namespace {

// The size test comes first so that the pointer arithmetic cannot start before the text.
bool endsWithNoCase(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           strcasecmp(text.c_str() + text.size() - suffix.size(), std::string(suffix).c_str()) == 0;
}

// Strips spaces at the end only; an all-blank key becomes empty, which lookUpEntry skips.
std::string trimmedRight(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// Binds each data field of the LOOK UP form that follows a label naming a field of the
// database to that field's values. Calls bind(lookField, raceField) for each pair.
template <class Bind>
void forEachMapping(FieldDef* lookForm, RecordEngine& database, Bind bind) {
    for (FieldDef* e = lookForm; e; e = e->next) {
        if (e->kind != kKindLabel || !e->text || !isDataField(e->next)) continue;
        FieldDef* label = database.findField(e->text);
        if (!label) continue;
        // A false from bind ends the walk; openLookUp uses this to stop at the first length
        // mismatch.
        if (!bind(e->next, label->next)) return;
    }
}

// A terminator ends the test early, so an empty text counts as blank.
bool isBlank(const char* text, int length) {
    for (int i = 0; i < length && text[i]; ++i)
        if (text[i] != ' ') return false;
    return true;
}

// True means refused and already reported, so the caller just gives up on that path.
bool refuseOutside(const std::string& path, const char* what) {
    if (insideRaceOrHomeFolder(path)) return false;
    logWrite(LOG_WARNING, __func__, __LINE__, std::string(what) + " outside the race folder refused: " + path);
    warningBox("Can't use a %s outside the race folder and the program folder:\n%s", what, path.c_str());
    return true;
}

}  // namespace

// Returns null when the path is refused, the form is missing, a mapped length differs or no field
// maps. A missing data file does not fail here: the key list stays empty and finishLookUps gives
// the warning.
std::unique_ptr<LookUp> RecordEngine::openLookUp(const std::string& path, bool replace) {
    if (refuseOutside(path + ".frm", "LOOK UP FILE")) return nullptr;
    auto source = std::make_shared<LookUpSource>();
    source->form.reset(readFormFile(path + ".frm"));
    if (!source->form) {
        RecordEngine* main = dbState().mainDatabase;
        if (!main || !main->setUp_) warningBox("Can't find file: %s", path.c_str());
        return nullptr;
    }
    auto entry = std::make_unique<LookUp>();
    // Only this copy gets bound; the source keeps the form unbound so that copyLookUps can bind it
    // to another database.
    entry->lookForm.reset(copyFieldList(source->form.get()));
    bool mismatch = false;
    forEachMapping(entry->lookForm.get(), *this, [&](FieldDef* lookField, FieldDef* raceField) {
        // lookUpEntry copies the look-up field's length in bytes into the race field, so the two
        // must be equal.
        if (lookField->length != raceField->length) {
            warningBox("Database and LOOK UP file field \"%s\" do not have the same length",
                       raceField->name ? raceField->name : "");
            mismatch = true;
            return false;
        }
        lookField->text = raceField->text;
        lookField->entryText = raceField->entryText;
        // The first mapped pair becomes the key, and its length decides how much of each record is
        // kept as a key.
        if (!entry->keyText) {
            entry->keyText = raceField->entryText;
            entry->keyFieldNumber = raceField->entryNumber;
            source->keyLength = lookField->length;
        }
        return true;
    });
    if (mismatch || !entry->keyText) return nullptr;

    source->path = path;
    source->dtaPath = path + ".dta";
    source->recordLength = ::recordLength(source->form.get());
    if (FILE* data = platform::openFile(source->dtaPath, "rb")) {
        std::vector<char> record(static_cast<size_t>(source->recordLength));
        // Keys are taken from the start of each record. A partial record at the end is ignored:
        // 250 bytes with a record length of 100 give two keys.
        while (std::fread(record.data(), 1, record.size(), data) == record.size())
            source->keyList.emplace_back(record.data(),
                                         std::min<size_t>(static_cast<size_t>(source->keyLength), record.size()));
        std::fclose(data);
    }
    entry->source = std::move(source);
    entry->replace = replace;
    return entry;
}

void RecordEngine::finishLookUps() {
    for (auto& entry : lookUps) {
        LookUpSource& source = *entry->source;
        std::lock_guard lock(source.mutex);
        // A trimmed key matches as a prefix: "12" matches typed "123". Left padded, "12 " does
        // not, because its space must match too.
        if (!entry->searchEntireField)
            for (std::string& key : source.keyList) key = trimmedRight(key);
        if (source.file) continue;
        // Both modes need an existing file, so AUTO ADD does not create a missing one.
        source.file = platform::openFile(source.dtaPath, entry->autoAdd ? "r+b" : "rb");
        if (!source.file) warningBox("Can't find LOOK UP FILE:%s", source.dtaPath.c_str());
    }
}

bool RecordEngine::readRaceKeywords(const std::string& path) {
    // Keeps a second call from adding the same entries again.
    if (!lookUps.empty()) return true;
    const bool valFile = endsWithNoCase(path, ".val");
    FILE* file = platform::openFile(path, "rb");
    if (file) {
        LookUp* latest = nullptr;
        std::string line;
        while (readLine(line, kKeywordLineLength + 1, file)) {
            KeywordLine k = splitKeywordLine(line);
            if (k.keyword == "ZIP" || k.keyword.rfind("LOOK UP", 0) == 0) {
                if (valFile) continue;
                // Cleared before opening, so an AUTO ADD after a failed look-up does not reach the
                // previous entry.
                latest = nullptr;
                std::unique_ptr<LookUp> entry = openLookUp(lookUpPath(k.value), k.keyword == "LOOK UP REPLACE");
                if (!entry) continue;
                entry->source->name = k.value;
                // Stays valid as lookUps grows, since the vector moves the owning pointers and not
                // the entries.
                latest = entry.get();
                lookUps.push_back(std::move(entry));
            } else if (k.keyword == "SEARCH ENTIRE FIELD") {
                if (!lookUps.empty()) lookUps.front()->searchEntireField = true;
            } else if (k.keyword == "AUTO ADD") {
                if (latest) latest->autoAdd = true;
            } else if (k.keyword == "MASTER DATABASE") {
                // The value names the form as it stands (not joined to the race folder).
                std::string formPath = k.value;
                std::replace(formPath.begin(), formPath.end(), '\\', '/');
                formPath += ".frm";
                if (refuseOutside(formPath, "master database")) continue;
                try {
                    master = openMasterDatabase(formPath);
                } catch (const char*) {
                    infoBox("Can't find master database:\n%s", formPath.c_str());
                }
            }
        }
        std::fclose(file);
        finishLookUps();
    }
    return lookUps.empty();
}

// Runs the entries whose name matches fieldName, or takes them without a name test when it is
// null. The value returned is that of the last entry run.
int RecordEngine::lookUp(bool forceAdd, const char* fieldName, bool replaceAll, bool quiet) {
    int result = 0;
    for (auto& entry : lookUps) {
        if (!entry->fileOpen()) break;
        if (fieldName && strcasecmp(entry->name().c_str(), fieldName) != 0) continue;
        if (!entry->keyText || isBlank(entry->keyText, entry->source->keyLength)) continue;
        result = lookUpEntry(*entry, forceAdd, replaceAll, quiet);
    }
    return result;
}

// Returns 1 when a field was filled, 2 when an add had nothing but the key, and 0 otherwise, a
// completed add included.
int RecordEngine::lookUpEntry(LookUp& entry, bool forceAdd, bool replaceAll, bool quiet) {
    LookUpSource& source = *entry.source;
    // Held to the end because copies share the file position and key list; another thread's seek
    // must not fall between this seek and read.
    std::lock_guard lock(source.mutex);
    if (!source.file || !entry.keyText) return 0;
    const int keyLength = source.keyLength;
    const std::string_view typed(entry.keyText, strnlen(entry.keyText, static_cast<size_t>(keyLength)));

    int found = -1;
    for (size_t i = 0; i < source.keyList.size(); ++i) {
        const std::string& key = source.keyList[i];
        // An empty key would match anything typed, and a key longer than the typed text cannot be
        // its prefix.
        if (key.empty() || key.size() > typed.size()) continue;
        if (strncasecmp(key.data(), typed.data(), key.size()) == 0) {
            found = static_cast<int>(i);
            break;
        }
    }

    if (found >= 0) {
        std::vector<char> record(static_cast<size_t>(source.recordLength));
        if (fseeko(source.file, static_cast<off_t>(found) * source.recordLength, SEEK_SET) != 0 ||
            std::fread(record.data(), 1, record.size(), source.file) != record.size())
            return 0;
        int result = 0;
        int offset = 0;
        for (FieldDef* f = entry.lookForm.get(); f; f = f->next) {
            if (!isDataField(f)) continue;
            // Without replace, a field is filled only if its first character is a space or
            // terminator.
            if (f->entryText && (replaceAll || entry.replace || f->entryText[0] == ' ' || f->entryText[0] == '\0')) {
                std::memcpy(f->entryText, record.data() + offset, static_cast<size_t>(f->length));
                result = 1;
            }
            // Advances past unmapped and skipped fields too, or later fields would read from the
            // wrong place.
            offset += f->length;
        }
        return result;
    }
    if (!forceAdd && !entry.autoAdd) return 0;

    bool keyBlank = isBlank(entry.keyText, keyLength);
    bool otherData = false;
    for (FieldDef* f = entry.lookForm.get(); f; f = f->next)
        if (isDataField(f) && f->entryText && f->entryText != entry.keyText && f->entryText[0] != ' ' &&
            f->entryText[0] != '\0')
            otherData = true;
    if (keyBlank) return 0;
    if (!otherData) {
        if (!quiet) warningBox("Auto add problem.");
        return 2;
    }
    std::string record;
    for (FieldDef* f = entry.lookForm.get(); f; f = f->next) {
        if (!isDataField(f)) continue;
        // Starting from spaces keeps the fixed layout: unmapped fields are written as blanks.
        std::string value(static_cast<size_t>(f->length), ' ');
        if (f->entryText)
            copyToField(value.data(),
                        std::string_view(f->entryText, strnlen(f->entryText, static_cast<size_t>(f->length))),
                        f->length);
        record += value;
    }
    record += "\r\n";
    if (fseeko(source.file, 0, SEEK_END) != 0) return 0;
    off_t size = ftello(source.file);
    // Rounds down to a record boundary: size 120 with length 50 gives 100, overwriting a partial
    // tail. The new record's number thus matches its place in keyList.
    off_t at = source.recordLength > 0 ? size / source.recordLength * source.recordLength : size;
    if (fseeko(source.file, at, SEEK_SET) != 0 ||
        std::fwrite(record.data(), 1, record.size(), source.file) != record.size()) {
        std::fflush(source.file);
        return 0;
    }
    // A stream open for update needs a flush or seek between a write and the next read.
    std::fflush(source.file);
    std::string key(typed);
    if (!entry.searchEntireField) key = trimmedRight(key);
    // Added only after a full write, so a failed one leaves no key without a record.
    source.keyList.push_back(key);
    return 0;
}

void RecordEngine::copyLookUps(RecordEngine& masterDatabase) {
    for (auto& original : masterDatabase.lookUps) {
        FieldDef* keyField = getField(original->keyFieldNumber);
        if (!keyField) break;
        auto copy = std::make_unique<LookUp>();
        copy->source = original->source;
        copy->keyText = keyField->entryText;
        copy->keyFieldNumber = original->keyFieldNumber;
        copy->searchEntireField = original->searchEntireField;
        copy->autoAdd = original->autoAdd;
        copy->replace = original->replace;
        // Copied from the unbound form, because the original's lookForm points into the master's
        // entry text.
        copy->lookForm.reset(copyFieldList(original->source->form.get()));
        forEachMapping(copy->lookForm.get(), *this, [](FieldDef* lookField, FieldDef* raceField) {
            lookField->text = raceField->text;
            lookField->entryText = raceField->entryText;
            return true;
        });
        lookUps.push_back(std::move(copy));
    }
    borrowed = true;
}

void RecordEngine::freeLookUps() { lookUps.clear(); }

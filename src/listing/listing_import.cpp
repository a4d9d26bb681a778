// IMPORT of a delimited file from a listing: each line becomes a new record in the first free
// slot of the data file, its columns matched to fields by name (from the file's first line,
// or from the listing's own column headings). IMPORT REPLACE hands the file to the database's
// own delimited import.

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/delimited_line.h"
#include "core/line_reader.h"
#include "listing/listing_run.h"
#include "platform/file_access.h"
#include "racedb/data_file.h"
#include "racedb/delimited_import.h"
#include "racedb/field_def.h"
#include "racedb/race_parts.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"

namespace {

// Cuts blanks, but not tabs, from both ends: " Last Name " is looked up as "Last Name". A text of
// blanks alone becomes empty.
std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

}  // namespace

// Resolves the columns before the first record is built, so a person who quits at a missing
// heading stops the import with nothing written. Records are then built as whole images and the
// search keys reloaded once at the end.
void ListingRun::importRecords() {
    FILE* file = platform::openFile(def.importFile, "rb");
    if (!file) {
        runner.host().warning("Problem opening file: " + def.importFile);
        return;
    }
    if (def.importReplace) {
        import_delimited(file, true);
        return;
    }
    progress("Reading import file");
    const int recordLength = db.recordLength;
    const size_t lineSize = static_cast<size_t>(10 * recordLength);
    std::string line;
    bool imported = false;
    // A record image ends in CR LF, so a length of 2 or less leaves no room for data. The file's
    // first line is consumed here in either heading mode and does not become a record.
    if (recordLength > 2 && readCsvLine(line, lineSize, file)) {
        std::vector<std::string> names;
        // fields[0] is no column here, so a size of 1 means that the listing gave no headings of
        // its own.
        if (def.fields.size() == 1) {
            for (LineListPtr n = split_delimited_line(line, def.delimiter); n; n = std::move(n->next))
                names.push_back(n->text);
        } else {
            for (size_t k = 1; k < def.fields.size(); ++k) names.push_back(def.fields[k]->header);
        }
        std::vector<FieldDef*> columns;
        for (const std::string& name : names) {
            FieldDef* label = db.findField(trimmed(name));
            // The name finds a label; the data sits in the field that follows it in the list.
            FieldDef* field = label ? label->next : nullptr;
            if (!isDataField(field)) {
                field = nullptr;
                if (runner.host().askYesNo("Warning. Can't find header \"" + name + "\"\n\n            Quit import?")) {
                    std::fclose(file);
                    return;
                }
            }
            // A null entry holds the place of an unmatched column, so later values still meet
            // their own fields.
            columns.push_back(field);
        }
        // Records go to the records seam in batches, each one bulk write.
        constexpr size_t kBatch = 512;
        std::vector<RecordStore::Put> batch;
        bool stopped = false;
        auto flush = [&] {
            size_t written = 0;
            stopped = recordStore().writeMany(batch, written) != RecordStatus::Ok;
            // A failed write may still have stored some records, so the count decides and not the
            // status.
            imported |= written > 0;
            batch.clear();
        };
        while (!stopped && readCsvLine(line, lineSize, file)) {
            LineListPtr values = split_delimited_line(line, def.delimiter);
            RecordStore::Put& write = batch.emplace_back();
            std::string& image = write.image;
            image.assign(static_cast<size_t>(recordLength), ' ');
            image[image.size() - 2] = '\r';
            image[image.size() - 1] = '\n';
            const LineList* value = values.get();
            for (size_t c = 0; c < columns.size() && value; ++c, value = value->next.get()) {
                FieldDef* field = columns[c];
                // The last two bytes belong to CR LF: with a record length of 100, a field at
                // offset 90 may be 8 long, while one of 9 is skipped.
                if (!field || field->offset < 0 || field->offset + field->length > recordLength - 2) continue;
                std::string text = importedFieldValue(*field, value->text);
                // Cut or padded to the field's length, so replace() leaves the image's size
                // unchanged.
                text.resize(static_cast<size_t>(field->length), ' ');
                image.replace(static_cast<size_t>(field->offset), text.size(), text);
            }
            if (batch.size() == kBatch) flush();
        }
        // Writes the rest: 1200 lines go out as 512, 512 and 176.
        if (!stopped && !batch.empty()) flush();
    }
    std::fclose(file);
    if (!imported) return;
    if (recordStore().reloadKeys(db) != RecordStatus::Ok) DebugLog("Search keys not rebuilt after the import");
    raceParts().importFinished();
}

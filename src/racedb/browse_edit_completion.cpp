#include "racedb/browse_edit_completion.h"

#include "racedb/entry_rules.h"
#include "racedb/field_values.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"

void completeBrowseEdit(RecordEngine& database, int n, std::string& image, bool trackedChanged) {
    if (static_cast<int>(image.size()) < database.recordLength) return;
    // The data-entry window may show a record in the same entry values: they come back after.
    FieldValueList kept(database.form);
    copyValues(kept, database.entryBuffer);
    database.unpackRecord(image.data(), true);
    if (trackedChanged) stamp_modified(database, n, true, 0);
    compute_age(database, false);
    image = database.packRecord(true);
    copyValues(database.entryBuffer, kept);
}

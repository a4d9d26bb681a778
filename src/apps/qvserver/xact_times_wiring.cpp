// RESULTS TO Xact: the listing's columns and the listed records' values handed to the Xact
// times upload. UPLOAD TO XACT: the listing's output file, the upload document, upserted.

#include "apps/qvserver/server_listing_outputs.h"

#include "listing/listing_def.h"
#include "online/uploads/xact_registrations_upload.h"
#include "online/uploads/xact_times_upload.h"
#include "racedb/record_engine.h"
#include "racedb/field_def.h"
#include "racedb/record_store.h"

// The columns are built first because each row's cells run parallel to them by index. The rows
// then go up in one call, whose result is dropped.
void ServerEngineOutputs::xactTimes(const ListingDef& def, const std::vector<int>& records) {
    std::vector<XactTimeColumn> columns;
    for (const auto& f : def.fields) columns.push_back({f->header, f->dataField != nullptr, !f->values.empty()});
    Json::Value rows(Json::arrayValue);
    std::string image;
    for (int r : records) {
        // A record that cannot be read gives no row, so there may be fewer rows than records.
        if (recordStore().read(r, image) != RecordStatus::Ok) continue;
        std::vector<XactTimeCell> cells(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            const ListingField& f = *def.fields[i];
            // The text is the field's slice of the record image. Offset 10 with length 5 needs an
            // image of at least 15 bytes; otherwise the cell's text is left unset.
            if (const FieldDef* field = f.dataField; field && field->offset >= 0 &&
                                                     static_cast<size_t>(field->offset + field->length) <= image.size())
                cells[i].text = image.substr(static_cast<size_t>(field->offset), static_cast<size_t>(field->length));
            // Values are indexed by record number, not by place in the list: record 7 takes
            // values[7].
            if (r >= 0 && static_cast<size_t>(r) < f.values.size()) cells[i].hundredths = f.values[static_cast<size_t>(r)];
        }
        rows.append(xactTimesRow(columns, cells));
    }
    (void)uploadXactTimes(def.xactTimeType, def.xactSubevent, xactSplitIds(columns), rows);
}

// Only the number of records goes with the file, not the records themselves.
void ServerEngineOutputs::xactRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine& db) {
    (void)uploadXactRegistrations(db.form, file, static_cast<int>(records.size()));
}

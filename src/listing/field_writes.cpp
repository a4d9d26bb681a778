#include "listing/field_writes.h"

#include "core/fixed_text.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

#include <algorithm>

std::string fitToField(const FieldDef& field, const std::string& text, bool forceRightJustify) {
    const size_t length = static_cast<size_t>(std::max(field.length, 0));
    std::string value = text.substr(0, std::min(text.size(), length));
    value.resize(length, ' ');
    if (field.rightJustified() || forceRightJustify) rightJustify(value, length);
    return value;
}

bool writeFieldText(RecordEngine& db, FieldDef* field, int record, const std::string& text) {
    if (!field || !field->entryText || field->length <= 0) return false;
    const size_t length = static_cast<size_t>(field->length);
    std::string kept(field->entryText, length);
    if (field->trackModified) db.ReadField(record, field, true);
    setFieldValue(field, text.c_str(), field->length, record, true, &db);
    bool written = db.WriteField(field, record);
    std::copy(kept.begin(), kept.end(), field->entryText);
    return written;
}

void FieldWriteBatch::add(FieldDef* field, int record, std::string text) {
    if (!field) return;
    writes_.push_back(Write{field, record, std::move(text)});
}

int FieldWriteBatch::apply(RecordEngine& db) {
    int failed = 0;
    for (const Write& w : writes_) {
        if (!writeFieldText(db, w.field, w.record, w.text)) ++failed;
    }
    writes_.clear();
    return failed;
}

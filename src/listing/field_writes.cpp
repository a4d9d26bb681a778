/*
 * Puts texts into the fields of database records, singly or in batches. Callers fit a text with
 * fitToField and queue it with add; nothing reaches the records until apply. It groups the queue
 * by record, patches the plain fields in one change and sends the others through writeFieldText.
 * That function borrows the field's entry text, which writeEntryText then copies into the record.
 */
#include "listing/field_writes.h"

#include "core/fixed_text.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"

#include <algorithm>
#include <cstring>

std::string fitToField(const FieldDef& field, const std::string& text, bool forceRightJustify) {
    const size_t length = static_cast<size_t>(std::max(field.length, 0));
    // A negative field length counts as 0 and gives an empty text. For length 5, "42" becomes "42
    // ", or "   42" when right-justified.
    std::string value = text.substr(0, std::min(text.size(), length));
    value.resize(length, ' ');
    if (field.rightJustified() || forceRightJustify) rightJustify(value, length);
    return value;
}

bool writeFieldText(RecordEngine& db, FieldDef* field, int record, const std::string& text) {
    if (!field || !field->entryText || field->length <= 0) return false;
    const size_t length = static_cast<size_t>(field->length);
    // Saved here and put back after the write, even a failed one, so the operator's entry buffer
    // is not disturbed.
    std::string kept(field->entryText, length);
    if (field->trackModified) db.ReadField(record, field, true);
    setFieldValue(field, text.c_str(), field->length, record, true, &db);
    bool written = writeEntryText(*field, record);
    std::copy(kept.begin(), kept.end(), field->entryText);
    return written;
}

bool writeEntryText(const FieldDef& field, int record) {
    if (!isDataField(&field) || !field.entryText || field.length <= 0) return false;
    const size_t length = static_cast<size_t>(field.length);
    // A full buffer need not end in a zero byte, so the scan stops at the field's length. The
    // blanks added next overwrite whatever an earlier, longer value left in the record.
    std::string value(field.entryText, strnlen(field.entryText, length));
    value.resize(length, ' ');
    return recordStore().patch(record, {{field.offset, std::move(value)}}) == RecordStatus::Ok;
}

void FieldWriteBatch::add(FieldDef* field, int record, std::string text) {
    if (!field) return;
    writes_.push_back(Write{field, record, std::move(text)});
}

int FieldWriteBatch::apply(RecordEngine& db) {
    // The writes of one record are patched into its image and written as one change through
    // the records seam; a tracked field goes on its own, since its change stamps the record.
    std::vector<size_t> order(writes_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting must be stable: two writes to the same field of one record keep their order, and the
    // later one wins.
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return writes_[a].record < writes_[b].record; });
    const int length = db.recordLength;
    int failed = 0;
    for (size_t i = 0; i < order.size();) {
        size_t end = i;
        const int record = writes_[order[i]].record;
        while (end < order.size() && writes_[order[end]].record == record) ++end;
        auto inImage = [length](const Write& w) {
            // Patches stay clear of the record's last two bytes. With a record length of 100, a
            // field at offset 90 may be 8 bytes long but not 9.
            return isDataField(w.field) && !w.field->trackModified && w.field->offset + w.field->length <= length - 2;
        };
        std::vector<RecordStore::Patch> patches;
        for (size_t k = i; k < end && length > 2; ++k) {
            const Write& w = writes_[order[k]];
            if (inImage(w)) patches.push_back({w.field->offset, w.text.substr(0, static_cast<size_t>(w.field->length))});
        }
        // A record that cannot be read takes its fields one by one, as the tracked ones.
        bool patched = !patches.empty();
        if (patched) {
            const RecordStatus status = recordStore().patch(record, patches);
            if (status == RecordStatus::OutOfRange) patched = false;
            else if (status != RecordStatus::Ok) failed += static_cast<int>(end - i);
        }
        for (size_t k = i; k < end; ++k) {
            const Write& w = writes_[order[k]];
            // Takes the writes that the patch did not cover, or all of the record's writes when
            // there was no patch.
            if (!patched || !inImage(w))
                if (!writeFieldText(db, w.field, w.record, w.text)) ++failed;
        }
        i = end;
    }
    writes_.clear();
    return failed;
}

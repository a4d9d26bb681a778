#pragma once
// Writes of values into fields of the race's records, as the phases that change records do
// them: each text goes through the field's entry text and is written into the data file, one
// field of one record at a time. The entry text is the data-entry buffer of the database, so
// it is kept as it was. A batch collects the writes of a phase and writes nothing until the
// phase has worked everything out, so a phase that stops leaves no half result.

#include <string>
#include <vector>

struct FieldDef;
class RecordEngine;

// The text as a field holds it: cut or blank-padded to the field's length, then
// right-justified when the field is (or when forced).
std::string fitToField(const FieldDef& field, const std::string& text, bool forceRightJustify = false);

// Writes a text of the field's length into record n; a tracked field stamps the record's
// modification time when its value changes. False when the write failed.
bool writeFieldText(RecordEngine& db, FieldDef* field, int record, const std::string& text);

// Writes the field's entry text into record n through the records seam, the record keeping its
// live flag. False when the write failed or the field is no data field of the record's image.
bool writeEntryText(const FieldDef& field, int record);

class FieldWriteBatch {
public:
    // A write of the text (already fitted) into the field of a record.
    void add(FieldDef* field, int record, std::string text);
    size_t size() const { return writes_.size(); }
    // Writes every field in the order added; the number that failed.
    int apply(RecordEngine& db);

private:
    struct Write {
        FieldDef* field;
        int record;
        std::string text;
    };
    std::vector<Write> writes_;
};

#pragma once
// Bulk writer of database records from rows of field values (registration downloads). Each
// row becomes one record of the data-file layout: the fields in form order, each cut and
// blank-padded to its length (right-aligned for right-justified fields), then CR LF. Rows
// written to the open race's data file go through its handle and are counted, keyed and
// marked live; rows for another file are appended to it.

#include "racedb/field_def.h"

#include <string>
#include <vector>

class DtaWriter {
public:
    // A writer for the file of that name in the race folder.
    explicit DtaWriter(const std::string& fileName);
    // A writer for the open race's own data file, whatever its name (none open: an empty path).
    static DtaWriter forOpenRace();

    // Keeps the form: -108002 for an empty form, -108001 when a data field has a negative
    // length, -108003 when there is no data field, else 0.
    int setFields(FieldDef* form);
    // -108004 without a form, -108006 without rows, -108005 when any row has fewer or more
    // values than data fields (nothing is then written), -108007 when a record could not be
    // written (the rows before it stay), else 0.
    int appendRows(const std::vector<std::vector<std::string>>& rows);
    // Leaves only the file's first record (its first line with its line end); 0.
    int truncateToFirstLine();

    const std::string& path() const { return path_; }

private:
    bool isOpenDataFile() const;
    std::string recordImage(const std::vector<std::string>& row) const;

    std::string path_;
    FieldDef* form_ = nullptr;
};

inline constexpr int kDtaNegativeLength = -108001;
inline constexpr int kDtaEmptyForm = -108002;
inline constexpr int kDtaNoDataField = -108003;
inline constexpr int kDtaNoForm = -108004;
inline constexpr int kDtaWrongValueCount = -108005;
inline constexpr int kDtaNoRows = -108006;
inline constexpr int kDtaWriteFailed = -108007;

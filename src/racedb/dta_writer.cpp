/*
 * Turns rows of field values into fixed-length records and adds them to a data file. setFields
 * must succeed before appendRows, and the form is kept as a plain pointer, so it has to outlive
 * the writer's use of it. Both appendRows and truncateToFirstLine first ask whether the path is
 * the open race's data file: if so they work through the database's own state and rebuild the bib
 * index, otherwise they change the file directly.
 */
#include "racedb/dta_writer.h"

#include "core/app_globals.h"
#include "core/race_paths.h"
#include "platform/file_access.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/record_index.h"
#include "racedb/record_write.h"
#include "racedb/database_lock.h"

#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

DtaWriter::DtaWriter(const std::string& fileName) : path_(raceFolder + fileName) {}

DtaWriter DtaWriter::forOpenRace() {
    DtaWriter writer("");
    // Replaces the path made by the constructor, which put the race folder in front; the open
    // file's path is used exactly as the database holds it.
    writer.path_ = dbState().dataFileHandle >= 0 ? dbState().dataFilePath : std::string();
    return writer;
}

int DtaWriter::setFields(FieldDef* form) {
    // The form is stored before it is checked, so a caller must stop on a nonzero result:
    // recordImage relies on lengths that are not negative.
    form_ = form;
    if (!form) return kDtaEmptyForm;
    bool anyDataField = false;
    for (FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f)) continue;
        if (f->length < 0) return kDtaNegativeLength;
        anyDataField = true;
    }
    return anyDataField ? 0 : kDtaNoDataField;
}

bool DtaWriter::isOpenDataFile() const {
    const DatabaseState& db = dbState();
    if (db.dataFileHandle < 0 || db.dataFilePath.empty()) return false;
    std::error_code error;
    // Compares the files themselves, not the spelling of their paths, so a link or another route
    // to the open file is recognised. An error, such as a missing file, counts as not open.
    return std::filesystem::equivalent(platform::resolveExistingPath(path_), db.dataFilePath, error) && !error;
}

// Takes one value per data field, a count appendRows has checked beforehand. With a length of 5,
// "42" becomes "42" and three blanks, or three blanks and "42" when right-justified.
std::string DtaWriter::recordImage(const std::vector<std::string>& row) const {
    std::string image;
    size_t i = 0;
    for (FieldDef* f = form_; f; f = f->next) {
        if (!isDataField(f)) continue;
        const std::string& value = row[i++];
        size_t length = static_cast<size_t>(f->length);
        std::string cut = value.substr(0, length);
        if (f->rightJustified()) image += std::string(length - cut.size(), ' ') + cut;
        else image += cut + std::string(length - cut.size(), ' ');
    }
    image += "\r\n";
    return image;
}

int DtaWriter::appendRows(const std::vector<std::vector<std::string>>& rows) {
    if (!form_) return kDtaNoForm;
    if (rows.empty()) return kDtaNoRows;
    const size_t fields = static_cast<size_t>(countDataFields(form_));
    for (const auto& row : rows)
        if (row.size() != fields) return kDtaWrongValueCount;

    if (isOpenDataFile()) {
        std::vector<RecordWrite> writes;
        writes.reserve(rows.size());
        for (const auto& row : rows) writes.push_back(RecordWrite{kAppendRecord, recordImage(row)});
        const RecordStatus status = writeRecords(writes);
        // Runs after a failed write too, since some of the rows may already be in the file.
        buildBibIndex();
        return status == RecordStatus::Ok ? 0 : kDtaWriteFailed;
    }
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return kDtaWriteFailed;
    const off_t length = static_cast<off_t>(recordLength(form_));
    off_t end = ::lseek(fd, 0, SEEK_END);
    // Rounds down to a whole number of records: with 50-byte records and a file of 120 bytes,
    // writing starts at 100 and covers the incomplete tail.
    off_t at = end < 0 ? 0 : end / length * length;
    int result = 0;
    for (const auto& row : rows) {
        std::string image = recordImage(row);
        // A short write counts as a failure as well, and no later row is tried.
        if (::pwrite(fd, image.data(), image.size(), at) != static_cast<ssize_t>(image.size())) {
            result = kDtaWriteFailed;
            break;
        }
        at += length;
    }
    ::close(fd);
    return result;
}

int DtaWriter::truncateToFirstLine() {
    std::string resolved = platform::resolveExistingPath(path_);
    if (isOpenDataFile()) {
        DatabaseState& db = dbState();
        std::lock_guard lock(globalLock);
        // The file is cut through the open handle, and the records are reloaded only if the cut
        // succeeded. A file of one record or none is left alone.
        if (db.recordLength > 0 && db.n_records > 1 && ::ftruncate(db.dataFileHandle, db.recordLength) == 0) loadDTA();
        buildBibIndex();
        return 0;
    }
    FILE* file = std::fopen(resolved.c_str(), "rb");
    if (!file) return 0;
    // For a file that is not open the record length is not used; the first line feed marks the
    // end. "AB", CR, LF, "CD" keeps "AB", CR, LF, and a file without a line feed is written back
    // whole.
    std::string first;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') first += static_cast<char>(c);
    bool hadLineEnd = c == '\n';
    std::fclose(file);
    if (hadLineEnd) first += '\n';
    if (FILE* out = std::fopen(resolved.c_str(), "wb")) {
        std::fwrite(first.data(), 1, first.size(), out);
        std::fclose(out);
    }
    return 0;
}

/*
 * Builds batch writes and partial changes of a record out of the store's read, write and add
 * operations. A batch runs in order and stops at the first status that is not Ok, while a patch
 * reads the whole image, changes it in memory and writes it back.
 */
#include "racedb/record_store.h"

// The bulk forms over the single operations, for a store without a form of its own (a
// workstation's: one request per record).

RecordStatus RecordStore::writeMany(std::vector<Put>& puts, size_t& written) {
    written = 0;
    for (Put& put : puts) {
        RecordStatus status = RecordStatus::Ok;
        if (put.record >= 0) {
            status = write(put.record, put.image);
        } else {
            int record = -1;
            status = add(put.image, record);
            // The new number is handed back in the entry, so sending it again writes that record
            // instead of adding another.
            if (status == RecordStatus::Ok) put.record = record;
        }
        // Earlier entries stay written, and written is then the position of the failed one.
        if (status != RecordStatus::Ok) return status;
        ++written;
    }
    return RecordStatus::Ok;
}

bool RecordStore::applyPatches(std::string& image, const std::vector<Patch>& patches) {
    for (const Patch& p : patches)
        if (p.offset < 0 || static_cast<size_t>(p.offset) + p.text.size() + 2 > image.size()) return false;
    for (const Patch& p : patches) image.replace(static_cast<size_t>(p.offset), p.text.size(), p.text);
    return true;
}

RecordStatus RecordStore::patch(int n, const std::vector<Patch>& patches) {
    std::string image;
    if (RecordStatus status = read(n, image); status != RecordStatus::Ok) return status;
    if (!applyPatches(image, patches)) return RecordStatus::OutOfRange;
    return write(n, image);
}

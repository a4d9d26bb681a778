/*
 * Keeps the race's data file and its in-memory picture in step: the record count, the in-use flags
 * and the keys of each search area. loadDTA builds that picture from the whole file,
 * setFieldOffsets gives the form its layout and its areas, and the record image functions read and
 * write single places in the file. File access by handle runs under globalLock, while counts and
 * keys are rebuilt under the state's write lock. Offsets and areas must be set before keys are
 * taken, because keys are cut from the record by offset.
 */
#include "racedb/data_file.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "platform/file_access.h"
#include "racedb/corruption_warning.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"
#include "racedb/database_lock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes read at a time: few reads, since each is a system call, in a buffer that a first open
// (fresh memory) pays little for.
constexpr size_t kChunkBytes = 256 * 1024;
// Records are taken in blocks of about this many bytes, which stay in cache while every
// search area takes its keys from them.
constexpr size_t kBlockBytes = 96 * 1024;

// Each search field of the form, in order, with the area it takes.
void linkAreas(FieldDef* form, SearchArea* areas) {
    SearchArea* area = areas;
    for (FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f) || !f->isSearchField()) continue;
        f->searchArea = area;
        // If there are fewer areas than search fields, the remaining fields get a null area.
        if (area) area = area->next;
    }
}

// Record n's keys from a record image (the caller holds the state's write lock).
void putKeysFromImage(DatabaseState& db, int n, const char* image, int length) {
    // A record beyond an area's capacity, or a key that would reach past the image, is skipped.
    // The capacity must therefore be raised before the keys of an appended record are put in.
    for (SearchArea* a = db.searchAreas; a; a = a->next)
        if (n >= 0 && n < a->capacity() && a->offset + a->searchLength <= length)
            writeSearchKey(db, *a, n, std::string_view(image + a->offset, static_cast<size_t>(a->searchLength)));
}

// Takes `count` records read into `images` as records from `first` on: their in-use flags
// and their keys (the stores were sized for them). The number of live records among them.
int takeRecords(DatabaseState& db, int first, const char* images, size_t count, size_t stride) {
    // Records of 300 bytes give blocks of 327. A record larger than a whole block would give 0 and
    // never advance, hence the minimum of 1.
    const size_t perBlock = std::max<size_t>(1, kBlockBytes / stride);
    int live = 0;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(perBlock, count - done);
        const char* block = images + done * stride;
        unsigned char* inUse = db.inUse.data() + static_cast<size_t>(first) + done;
        for (size_t i = 0; i < n; ++i) {
            // A backslash as the first byte marks a record that is not live. It keeps its place
            // and its keys, but is not counted as a competitor.
            const bool isLive = block[i * stride] != '\\';
            inUse[i] = isLive ? 1 : 0;
            live += isLive ? 1 : 0;
        }
        for (SearchArea* a = db.searchAreas; a; a = a->next)
            if (a->offset + a->searchLength <= static_cast<int>(stride))
                makeSearchKeys(*a, first + static_cast<int>(done), block, static_cast<int>(n), stride,
                               db.upperCaseKeys);
        done += n;
    }
    return live;
}

// Data fields lie end to end in the record: lengths 5, 20 and 3 get offsets 0, 5 and 25. Other
// fields take no room and keep the offset they had.
void assignOffsets(FieldDef* form) {
    int offset = 0;
    for (FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f)) continue;
        f->offset = offset;
        offset += f->length;
    }
}

}  // namespace

// Creates the file if it does not exist. The caller owns the descriptor and must close it; a
// negative result has already been reported to the user.
int openDatabaseFile() {
    std::string path = platform::resolveExistingPath(raceFilePath("DTA"));
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) warningBox("Can't open database file %s", path.c_str());
    return fd;
}

bool openDataFileHandle() {
    // The new file is opened before the old handle is closed, so a failure leaves the old one in
    // use. The swap waits for globalLock, which reads and writes also hold, so no transfer loses
    // its handle midway.
    int fd = openDatabaseFile();
    if (fd < 0) return false;
    DatabaseState& db = dbState();
    std::lock_guard lock(globalLock);
    if (db.dataFileHandle >= 0) ::close(db.dataFileHandle);
    db.dataFileHandle = fd;
    db.dataFilePath = platform::resolveExistingPath(raceFilePath("DTA"));
    return true;
}

// The caller closes the stream. The descriptor belongs to it and must not be closed separately.
// Unlike openDatabaseFile, this does not create a missing file.
FILE* openDatabaseStream(int* descriptor) {
    FILE* stream = platform::openFile(raceFilePath("DTA"), "r+b");
    if (descriptor) *descriptor = stream ? fileno(stream) : -1;
    return stream;
}

void loadDTA() {
    DatabaseState& db = dbState();
    FILE* stream = platform::openFile(raceFilePath("DTA"), "rb");
    if (!stream) return;
    const int length = db.recordLength;
    struct stat st {};
    if (length <= 0 || ::fstat(fileno(stream), &st) != 0) {
        std::fclose(stream);
        return;
    }
    // The division drops an incomplete record at the end: 1050 bytes with records of 100 count as
    // 10.
    const long long count = static_cast<long long>(st.st_size) / length;
    // Leaves room below the integer limit for the spare capacity added to the count.
    if (count > INT_MAX - 100) {
        std::fclose(stream);
        return;
    }
    const int records = static_cast<int>(count);

    // Remembered here and reported at the end, so that no message box waits for the user while the
    // write lock is held.
    bool wrongLength = false;
    int live = 0;
    int newMaxn = records + 10;
    {
        DatabaseState::WriteLock lock = db.writeLock();
        // A provisional count, needed to size the stores. It is corrected once it is known how
        // many records could be read.
        db.n_records = records;
        db.maxn = newMaxn;
        db.freeHint_ = 0;
        db.entrantFreeHint_ = 1;
        db.inUse.assign(static_cast<size_t>(newMaxn), 0);
        // Keys of the records about to be read are not cleared first.
        for (SearchArea* a = db.searchAreas; a; a = a->next)
            allocSearchArea(*a, newMaxn, a->offset + a->searchLength <= length ? records : 0);

        // Read straight into the buffer, a partial record carried over to the next read.
        const size_t stride = static_cast<size_t>(length);
        // The extra record's length makes room for what is carried over, which is always shorter
        // than one record. With records of 300 bytes, a full read of 262144 gives 873 records and
        // carries 244 bytes.
        std::unique_ptr<char[]> buffer(new char[kChunkBytes + stride]);
        char* const chunk = buffer.get();
        const int fd = fileno(stream);
        size_t held = 0;
        size_t left = static_cast<size_t>(records) * stride;
        int record = 0;
        while (left > 0) {
            // Reads go to the descriptor directly and nothing is read through the stream, so its
            // buffer cannot hold back any bytes.
            const ssize_t got = ::read(fd, chunk + held, std::min(kChunkBytes, left));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            held += static_cast<size_t>(got);
            left -= static_cast<size_t>(got);
            const size_t whole = held / stride;
            if (whole == 0) continue;
            // A record is expected to end in a carriage return and a line feed. The first record
            // is enough to check: if its last byte but one differs, the record length does not fit
            // the file.
            if (record == 0 && stride >= 2 && chunk[stride - 2] != '\r') wrongLength = true;
            live += takeRecords(db, record, chunk, whole, stride);
            record += static_cast<int>(whole);
            held -= whole * stride;
            std::memmove(chunk, chunk + whole * stride, held);
        }
        // Records that could not be read are not counted and have blank keys.
        for (SearchArea* a = db.searchAreas; a; a = a->next) {
            // The keys of these records were left uncleared when the areas were sized, so they
            // must be blanked if the read stopped early.
            if (record < records && a->offset + a->searchLength <= length)
                std::fill(a->key(record), a->key(records), 0);
            a->keysReloaded();
        }
        db.n_records = record;
        db.n_competitors = live;
    }
    std::fclose(stream);
    if (wrongLength) warningBox("%s", kRecordLengthWarning);
    // Told after the write lock is released, so that a listener may use the database state itself.
    db.notifyCapacityListeners(newMaxn);
}

// Raises the capacity of the in-use flags, the bib index and the search keys once the record count
// has reached it. Problems are collected under the lock and shown after it is released.
void add_db() {
    DatabaseState& db = dbState();
    const int records = db.n_records;
    DebugLog("Make search areas bigger. maxn:%d, n_records:%d", db.maxn.load(), records);
    if (records < 0) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Invalid number of records " + std::to_string(records));
        showCorruptionWarning("Invalid number of records detected.");
        return;
    }
    int grownTo = 0;
    std::vector<int> badAreas;
    long long badSize = 0;
    {
        DatabaseState::WriteLock lock = db.writeLock();
        const int current = db.maxn;
        // Tested again under the lock, because another thread may have made the room in the
        // meantime.
        if (current > db.n_records) return;
        // The capacity passes the count in steps of 10, and by at least half again, so that
        // records appended one by one cost linear time overall.
        long long stepped =
            static_cast<long long>(current) + (static_cast<long long>(db.n_records) - current) / 10 * 10 + 10;
        // The larger step wins. Capacity 110 with 110 records gives 120 by tens and 165 by half,
        // so 165; capacity 10 with 47 records gives 50 by tens and 15 by half, so 50.
        long long grown = std::max(stepped, static_cast<long long>(current) + current / 2);
        if (grown > INT_MAX / 64) {
            badSize = grown;
        } else {
            grownTo = static_cast<int>(grown);
            db.inUse.resize(static_cast<size_t>(grownTo), 0);
            db.bibIndex.reserve(static_cast<size_t>(grownTo));
            for (SearchArea* a = db.searchAreas; a; a = a->next) {
                if (a->searchLength <= 0) {
                    badAreas.push_back(a->entryNumber);
                    continue;
                }
                a->resizeKeys(grownTo);
            }
            // Set after the stores have grown, so that the capacity does not promise room they
            // lack.
            db.maxn = grownTo;
        }
    }
    if (badSize) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Invalid memory realloc " + std::to_string(badSize));
        showCorruptionWarning("Memory corruption.");
        return;
    }
    for (int number : badAreas) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Invalid memory realloc 0 on field number " + std::to_string(number));
        showCorruptionWarning("Memory corruption.");
    }
    db.notifyCapacityListeners(grownTo);
}

// Lays out the form's fields and gives its search fields their areas. The first call creates the
// areas in form order; later calls share them, so that several forms use one set of keys.
void setFieldOffsets(RecordEngine* database, RecordEngine* other) {
    DatabaseState& db = dbState();
    DatabaseState::WriteLock lock = db.writeLock();
    assignOffsets(database->form);
    if (!db.searchAreas) {
        SearchArea** tail = &db.searchAreas;
        for (FieldDef* f = database->form; f; f = f->next) {
            if (!isDataField(f) || !f->isSearchField()) continue;
            SearchArea* area = newSearchArea(*f, f->offset);
            *tail = area;
            // Appending at the tail keeps the list in form order, which linkAreas relies on when
            // it pairs fields and areas by position.
            tail = &area->next;
            f->searchArea = area;
        }
        return;
    }
    if (other && other->form) {
        SearchArea* area = db.searchAreas;
        // The two forms are walked in step. The other form's search fields decide when to go to
        // the next area, so a field that is searched there but not here still uses up its area.
        for (FieldDef *f = database->form, *g = other->form; f && g; f = f->next, g = g->next) {
            if (!(isDataField(g) && g->isSearchField())) continue;
            if (isDataField(f) && f->isSearchField()) f->searchArea = area;
            if (area) area = area->next;
        }
        return;
    }
    linkAreas(database->form, db.searchAreas);
}

bool writeRecordImage(int n, const char* image, int length) { return writeRecordImages(n, image, 1, length); }

// Writes consecutive records, either over existing ones or directly after the last. A start beyond
// the end is refused, so the file gets no gap. Keys and in-use flags are not touched here; the
// keys are put in by putRecordKeys.
bool writeRecordImages(int first, const char* images, int count, int length) {
    DatabaseState& db = dbState();
    std::lock_guard lock(globalLock);
    const int records = db.n_records;
    if (first < 0 || first > records || count <= 0 || db.dataFileHandle < 0 || length <= 0) return false;
    const size_t size = static_cast<size_t>(count) * static_cast<size_t>(length);
    const off_t at = static_cast<off_t>(first) * static_cast<off_t>(length);
    for (size_t done = 0; done < size;) {
        const ssize_t written = ::pwrite(db.dataFileHandle, images + done, size - done, at + static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped. If
        // it fails midway, part of the data may be in the file, but the count stays as it was.
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    // With 100 records, writing 5 from record 98 raises the count to 103, while overwriting leaves
    // it alone. add_db takes the state's write lock while globalLock is held here, so code needing
    // both must take them in this order.
    if (first + count > records) {
        db.n_records = first + count;
        if (db.maxn <= db.n_records) add_db();
    }
    return true;
}

void putRecordKeys(int n, const char* image, int length) {
    DatabaseState& db = dbState();
    DatabaseState::WriteLock lock = db.writeLock();
    putKeysFromImage(db, n, image, length);
}

// Makes room in each area's index ahead of a large batch of records. The capacity of the keys and
// the record count do not change.
void reserveRecordKeys(int records) {
    if (records <= 0) return;
    DatabaseState& db = dbState();
    DatabaseState::WriteLock lock = db.writeLock();
    for (SearchArea* a = db.searchAreas; a; a = a->next) a->index.reserve(*a, static_cast<size_t>(records));
}

// Returns 0 when the whole record was read, 1 when the request was refused before reading, and 2
// when the read failed or came up short. After a 2 the image may be partly filled and should not
// be used.
int readRecordImage(int n, char* image, int length) {
    DatabaseState& db = dbState();
    std::lock_guard lock(globalLock);
    if (n < 0 || n >= db.n_records || db.dataFileHandle < 0 || length <= 0) return 1;
    ssize_t got = ::pread(db.dataFileHandle, image, static_cast<size_t>(length),
                          static_cast<off_t>(n) * static_cast<off_t>(length));
    return got == length ? 0 : 2;
}

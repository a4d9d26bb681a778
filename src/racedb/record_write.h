#pragma once
// The one way a record reaches the race's data file. A write stores a whole record image
// and, under globalLock, keeps in step with it everything that follows the file: the
// record's search keys (from the image), its live flag (live unless the image starts with
// a backslash), the count of live records, the record count of an append and, when asked,
// the modification stamp and the online upload. Every writer of records goes through it:
// the record engine, the records seam, the server's requests, listings and imports (bulk
// writers through the batch form).

#include "racedb/record_store.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The first record that is not live (an append when every record is).
inline constexpr int kFirstFreeRecord = RecordStore::kFreeRecord;
// A new record at the end of the data file.
inline constexpr int kAppendRecord = -2;
// The first record from 1 on that is not live (an append when every record is): record 0 is
// the bandit's. Refused (OutOfRange) while the data file has no record at all.
inline constexpr int kFirstFreeEntrantRecord = RecordStore::kFreeEntrantRecord;

struct RecordWrite {
    RecordWrite() = default;
    RecordWrite(int recordNumber, std::string recordImage, bool keepLiveFlag = false)
        : record(recordNumber), image(std::move(recordImage)), keepLive(keepLiveFlag) {}

    // A record number from 0 to the record count (which appends), or one of the two above;
    // the record written once the write is done.
    int record = kFirstFreeRecord;
    // One record image of the race's record length.
    std::string image;
    // The record keeps its live flag: the image's first byte is made to follow it.
    bool keepLive = false;
    // The MODIFIED FIELD gets the time of the write, and so does the online services' holder.
    bool stamp = false;
    // The online services are told of the record after the write (outside the lock).
    bool upload = false;
    // Asked under the lock once the record is known; false writes nothing (Refused).
    std::function<bool(int record, bool wasLive, bool live)> admit;
};

// Writes one record with its bookkeeping. Unavailable without an open data file,
// OutOfRange for an image of the wrong length or a record beyond the count, Refused by
// admit, Failed when the data file took less than the image; nothing is changed then.
[[nodiscard]] RecordStatus writeRecord(RecordWrite& write);

// The batch form for bulk writers: the writes in order under one hold of the lock, then
// the uploads. The images of consecutive records go to the data file in one write, and the
// bookkeeping of each record follows only once the file holds its image. Stops at the first
// write that does not succeed and gives its status; `written` (when given) counts the writes
// stored, which are the first ones of the batch.
[[nodiscard]] RecordStatus writeRecords(std::vector<RecordWrite>& writes, size_t* written = nullptr);

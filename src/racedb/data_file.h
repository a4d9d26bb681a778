#pragma once
// The race's data file <race>.DTA and the shared state loaded from it: opening the file,
// loading the record count, in-use flags and keys, growing the arrays, giving fields their
// record offsets and search areas, and the raw transfers of record images under globalLock.

#include <cstdio>
#include <string>

class RecordEngine;

// Opens <race>.DTA for reading and writing (created when missing); the descriptor, or -1
// after the warning "Can't open database file %s".
int openDatabaseFile();
// Opens <race>.DTA as a stream "r+b" and gives its descriptor; null when it cannot be opened.
FILE* openDatabaseStream(int* descriptor = nullptr);

// Loads n_records, maxn, inUse, n_competitors and the keys of every search area of the
// shared state from <race>.DTA. A partial record at the end is not counted. A first record
// that does not end in CR LF where the form says is warned about and loading goes on.
// Takes the state's write lock.
void loadDTA();

// Grows the per-record arrays (in-use flags, keys) when n_records has reached maxn, then
// tells the capacity listeners. Takes the state's write lock; the caller must not hold it.
void add_db();

// Gives each data field of the database its record offset and links its search fields to
// the shared search areas, creating the areas when there are none yet. With another
// database (over the same form), the areas follow that database's search fields.
void setFieldOffsets(RecordEngine* database, RecordEngine* other);

// Writes a whole record image as record n through the data-file handle under globalLock.
// n may be n_records, which appends the record and raises n_records (growing the arrays
// with add_db, still under globalLock, when the capacity is reached). False when n is out
// of range or the write failed or was short; nothing is counted then. Only writeRecord
// (record_write.h) calls it: that keeps keys, live flags and counts in step.
bool writeRecordImage(int n, const char* image, int length);
// The same for `count` images of consecutive records from `first` on, in one write: the
// records from n_records on are appended. False when nothing or not all was written; nothing
// is counted then.
bool writeRecordImages(int first, const char* images, int count, int length);

// Rewrites record n's keys in every search area from a record image (one key routine for
// every writer). Takes the state's write lock.
void putRecordKeys(int n, const char* image, int length);
// Makes room in the key indexes for the keys of `records` records about to be added.
void reserveRecordKeys(int records);

// Reads record n's image through the handle under globalLock: 0 when read, 1 when n is out
// of range or no file is open, 2 on a failed or short read.
int readRecordImage(int n, char* image, int length);

// Opens the race's data file for the whole time the race is open and keeps the descriptor
// and path in the database state; false after the warning of openDatabaseFile.
bool openDataFileHandle();

inline constexpr const char* kRecordLengthWarning =
    "Record length does not agree with .frm file.You might have copied *.DTA without the corresponding *.frm.";

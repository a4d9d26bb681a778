#pragma once
// LOOK UP databases: another database (its own form and data file) whose records fill fields
// of the race's entry when the key field is typed, and which can grow by AUTO ADD. The keys,
// file and form of a LOOK UP database are shared by the databases that copied the entry
// (client connections); access to them is serialised by the shared part's mutex.

#include "racedb/field_def.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The part of a LOOK UP entry that copies share.
struct LookUpSource {
    ~LookUpSource();
    std::mutex mutex;                  // guards file and keyList
    FILE* file = nullptr;              // the data file, "rb" or "r+b" with AUTO ADD
    std::vector<std::string> keyList;  // the key of every record, in record order
    std::string name;                  // the keyword's value as written
    std::string path;                  // the LOOK UP path (without extension)
    std::string dtaPath;               // path + ".dta"
    int recordLength = 0;
    int keyLength = 0;
    FormPtr form;  // the LOOK UP database's own form as read
};

struct LookUp {
    std::shared_ptr<LookUpSource> source;
    // This database's copy of the LOOK UP form: mapped data fields share the race field's
    // text and entryText; unmapped ones have no entryText.
    FormPtr lookForm;
    char* keyText = nullptr;  // entry text of the race's key field
    int keyFieldNumber = 0;
    bool searchEntireField = false;
    bool autoAdd = false;
    bool replace = false;

    const std::string& name() const { return source->name; }
    bool fileOpen() const { return source && source->file; }
};

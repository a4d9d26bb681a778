#pragma once
// A RecordTextHolder in memory: one text per record number, any thread.

#include "racedb/database_state.h"

#include <mutex>
#include <string>
#include <vector>

class RecordTextList : public RecordTextHolder {
public:
    // Room for `size` records, all without a text.
    explicit RecordTextList(int size = 0);

    int size() const override;
    // Grows the list to hold the record; a negative record is ignored.
    void put(int record, const std::string& text) override;
    std::string get(int record) const override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

#pragma once
// The data-entry screen without a window, for tests and benchmarks that drive data entry:
// the controls always show the record. Header only.

#include "racedb/data_entry.h"
#include "racedb/record_engine.h"

#include <vector>

namespace qvtest {

class ScreenOfRecord : public DataEntryView {
public:
    explicit ScreenOfRecord(RecordEngine& db) : db_(db) {}
    void showRecord() override {}
    void readControls() override { db_.copyRecordToEntry(); }
    FieldDef* focusedField() override { return nullptr; }
    FieldText fieldText(FieldDef&) override { return {}; }
    void setFieldText(FieldDef&, const FieldText&) override {}
    void focus(FieldDef&) override {}
    void statusChanged() override {}
    void repaint() override {}
    void close() override {}
    void beep() override {}
    bool searchListOpen() override { return false; }
    void showSearchList(FieldDef&, const std::vector<int>&, bool) override {}
    void closeSearchList() override {}

private:
    RecordEngine& db_;
};

}  // namespace qvtest

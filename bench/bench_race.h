#pragma once
// The race folder of a benchmark: made in /tmp, filled with the files the benchmark writes,
// opened as the program opens a race, and closed and removed with it.

#include "racedb/record_engine.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_database_from_state.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvbench {

// A race database of `records` live records with five-character bibs (record i has bib i);
// fields 1 to `searchFields` are searched by the bib as well.
class BibDatabase : public ResultsDatabaseView {
public:
    BibDatabase(int records, int searchFields) : records_(records), searchFields_(searchFields) {
        bibs_.reserve(static_cast<size_t>(records) * 5);
        for (int i = 0; i < records; ++i) {
            std::string bib = std::to_string(i);
            bibs_ += std::string(5 - bib.size(), ' ') + bib;
        }
    }
    int recordCount() const override { return records_; }
    bool isRecordInUse(int record) const override { return record >= 0 && record < records_; }
    int bibLength() const override { return 5; }
    std::string bibKey(int record) const override { return bibs_.substr(static_cast<size_t>(record) * 5, 5); }
    int fieldSearchLength(int field) const override { return field >= 1 && field <= searchFields_ ? 5 : -1; }
    std::string fieldSearchKey(int, int record) const override { return bibKey(record); }

private:
    int records_;
    int searchFields_;
    std::string bibs_;
};

class BenchRace {
public:
    // A new folder /tmp/<prefix>-XXXXXX.
    explicit BenchRace(const std::string& prefix);
    ~BenchRace();
    BenchRace(const BenchRace&) = delete;
    BenchRace& operator=(const BenchRace&) = delete;

    void write(const std::string& name, const std::string& bytes) const;
    // An event's finish (.FN2) and time (.TM4) files from (time, record) pairs, in time order.
    void writeResults(const std::string& event, std::vector<std::pair<int, int>> results) const;

    // Opens the race `name` (name.frm and name.DTA): its database, data file and bib index.
    void open(const std::string& name);
    // Loads the settings, opens the race and its events and results stores.
    void openWithResults(const std::string& name);
    // Frees the database and its state.
    void close();

    RecordEngine& db() { return *database_; }
    std::string path(const std::string& name) const { return folder_ + name; }

private:
    std::string folder_;
    std::unique_ptr<RecordEngine> database_;
    EngineResultsView view_;
    bool results_ = false;
};

// A field of a benchmark's form: its label, kind (hexadecimal, as the form file holds it) and length.
struct FormField {
    const char* label;
    const char* kind;
    int length;
};

// The text of a form file with the fields one a row from row 1, each labelled in column 1 and
// its data in column 15.
std::string formText(std::initializer_list<FormField> fields);

// One line of a listing file: the keyword, then its value from column 21.
std::string statement(const std::string& keyword, const std::string& value = "");

}  // namespace qvbench

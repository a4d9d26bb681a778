/*
 * Builds a temporary race on disk and loads it into state the whole process shares, such as
 * raceFolder and dbState(). A benchmark writes its files first, then opens the race by name. Since
 * that state is shared, opening a race replaces the one before, and destruction clears it before
 * deleting the folder.
 */
#include "bench_race.h"

#include "core/race_paths.h"
#include "core/settings.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/events_file.h"
#include "racedb/record_index.h"
#include "racedb/results_database_interface.h"

#include "support/form_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>

namespace qvbench {

BenchRace::BenchRace(const std::string& prefix) {
    dbState();  // constructed first, so it outlives this folder
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    folder_ = ::mkdtemp(pattern.data());
    folder_ += '/';
}

BenchRace::~BenchRace() {
    if (results_) {
        setResultsDatabase(nullptr);
        free_events();
    }
    close();
    raceFolder.clear();
    // Leaves the race folder in case it is the working directory, which is about to be deleted.
    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(folder_);
}

void BenchRace::write(const std::string& name, const std::string& bytes) const {
    FILE* f = std::fopen(path(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void BenchRace::writeResults(const std::string& event, std::vector<std::pair<int, int>> results) const {
    // Entry i of both files belongs to one finisher: (500, 3), (400, 7) gives records 7, 3 and
    // times 400, 500. Equal times go by record.
    std::sort(results.begin(), results.end());
    std::string fin, tim;
    for (auto [time, record] : results) {
        uint16_t r16 = static_cast<uint16_t>(record);
        fin.append(reinterpret_cast<const char*>(&r16), 2);
        tim.append(reinterpret_cast<const char*>(&time), 4);
    }
    write(event + ".FN2", fin);
    write(event + ".TM4", tim);
}

void BenchRace::open(const std::string& name) {
    close();
    raceFolder = folder_;
    raceName = name;
    database_ = std::make_unique<RecordEngine>(folder_ + name + ".frm");
    openDataFileHandle();
    loadDTA();
    buildBibIndex();
}

void BenchRace::openWithResults(const std::string& name) {
    LoadSettings();
    open(name);
    setResultsDatabase(&view_);
    get_events();
    get_space();
    // Tells the destructor to detach view_ and free the events.
    results_ = true;
}

void BenchRace::close() {
    database_.reset();
    dbState().clear();
}

std::string formText(std::initializer_list<FormField> fields) {
    qvtest::FormText form;
    int row = 1;
    for (const FormField& field : fields) form.labelled(row++, field.label, field.kind, field.length, 15);
    return form.text();
}

std::string statement(const std::string& keyword, const std::string& value) {
    std::string text = keyword;
    if (!value.empty()) {
        // A five-letter keyword gains 15 spaces; one over 20 characters is cut to 20.
        text.resize(20, ' ');
        text += value;
    }
    return text + "\n";
}

}  // namespace qvbench

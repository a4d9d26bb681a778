#include "record_fixture_helpers.h"

#include "core/race_paths.h"
#include "core/settings.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/record_index.h"
#include "racedb/search_area.h"

namespace qvtest {

OpenRace::OpenRace(const std::string& fixture, const std::string& name)
    : temp_(std::make_unique<TempDir>()), name_(name) {
    LoadSettings();
    copyFixture("races/" + fixture, temp_->path());
    folder_ = temp_->folder();
    open();
}

OpenRace::OpenRace(const TempDir& folder, const std::string& name) : folder_(folder.folder()), name_(name) {
    LoadSettings();
    open();
}

OpenRace::~OpenRace() { close(); }

std::string OpenRace::path(const std::string& extension) const { return folder_ + name_ + "." + extension; }

void OpenRace::open() {
    raceFolder = folder_;
    raceName = name_;
    database_ = std::make_unique<RecordEngine>(path("frm"));
    openDataFileHandle();
    loadDTA();
    buildBibIndex();
}

void OpenRace::close() {
    database_.reset();
    dbState().clear();
    raceFolder.clear();
    raceName.clear();
}

void OpenRace::reopen() {
    close();
    open();
}

std::string fixtureRecord(const std::string& bib, const std::string& name, const std::string& dob,
                          const std::string& sex, const std::string& age) {
    auto left = [](std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    };
    auto right = [](std::string s, size_t n) { return std::string(n > s.size() ? n - s.size() : 0, ' ') + s; };
    return right(bib, 5) + left(name, 20) + left(dob, 8) + left(sex, 1) + right(age, 3) + "\r\n";
}

std::string recordOf(const std::string& dataFile, int n) { return dataFile.substr(static_cast<size_t>(n) * 39, 39); }

std::string keyOf(int areaIndex, int n) {
    auto lock = dbState().readLock();
    SearchArea* area = dbState().searchAreas;
    for (int i = 0; i < areaIndex && area; ++i) area = area->next;
    if (!area) return {};
    return std::string(area->key(n), static_cast<size_t>(area->searchLength));
}

}  // namespace qvtest

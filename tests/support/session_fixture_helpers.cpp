/*
 * Makes race folders for tests and drives a race in them through the session. Options become files
 * on disk, the session builds its database from the form and opens the race, and records then go
 * in through the record store or are read back from the data file. The race's folder and name are
 * process-wide values, set before each build and cleared at destruction. The free functions at the
 * end make and take apart record images and fetch an event's results.
 */
#include "support/session_fixture_helpers.h"

#include "core/race_paths.h"
#include "core/race_state.h"
#include "core/race_session_interface.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/record_engine.h"
#include "racedb/record_write.h"
#include "racedb/results_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace qvtest {

namespace {

struct FieldSpan {
    const char* label;
    size_t offset;
    size_t length;
};

// Each offset is the sum of the lengths before it, so a changed length moves all later fields,
// here and in sessionRecord. The last field ends at 53 + 19 = 72, and the line end makes the 74
// bytes of kRecordLength.
constexpr FieldSpan kFields[] = {{"Bib", 0, 5},  {"Name", 5, 20}, {"Sex", 25, 1},  {"DOB", 26, 10},
                                 {"Age", 36, 3}, {"Div", 39, 6},  {"Chip", 45, 8}, {"Modified", 53, 19}};

}  // namespace

// A field gives two items with the same row number, its label and then its kind and length, the
// first field on row 2. The kind is written in hex without a prefix: 0x19 becomes 19.
std::string formText(const std::vector<FormField>& fields) {
    std::string text = "81\r\n24 80\r\n7\r\n0\r\n\r\n";
    int row = 2;
    char kind[16];
    for (const FormField& f : fields) {
        std::snprintf(kind, sizeof kind, "%x", f.kind);
        text += "0\r\n" + std::to_string(row) + " 1\r\n7\r\n" + std::to_string(f.label.size()) + "\r\n" + f.label +
                "\r\n";
        text += std::string(kind) + "\r\n" + std::to_string(row) + " 12\r\n7\r\n" + std::to_string(f.length) +
                "\r\n\r\n";
        ++row;
    }
    return text + "\f";
}

// Values are matched to fields by position, and a field without one is blank. With the results
// race's fields the single value 0 gives four blanks, 0, three blanks and the line end: 10 bytes.
std::string recordImage(const std::vector<FormField>& fields, const std::vector<std::string>& values, bool deleted) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string v = i < values.size() ? values[i] : "";
        const size_t length = static_cast<size_t>(fields[i].length);
        v.resize(std::min(v.size(), length));
        const std::string pad(length - v.size(), ' ');
        out += (fields[i].kind & 0x08) ? pad + v : v + pad;
    }
    // The mark replaces a byte and shifts nothing, so a value that fills the first field loses its
    // first character: 12345 becomes \2345.
    if (deleted && !out.empty()) out[0] = '\\';
    return out + "\r\n";
}

const std::vector<FormField>& resultsRaceFields() {
    static const std::vector<FormField> fields{{"Bib", 0x19, 5}, {"Div", 0x15, 3}};
    return fields;
}

RaceOptions RaceOptions::results() {
    RaceOptions options = RaceOptions().copying("").named("RESULTS");
    options.form = formText(resultsRaceFields());
    options.data = recordImage(resultsRaceFields(), {"0"});
    return options;
}

SessionRace::SessionRace(const std::string& fixture, const std::string& name)
    : SessionRace(RaceOptions().copying(fixture).named(name)) {}

// The default fixture is switched off, or the constructor would copy it into the same folder as
// the sample.
RaceOptions RaceOptions::sample() {
    RaceOptions options = RaceOptions().copying("").named("sample");
    options.sampleRace = std::filesystem::path(QV_SOURCE_DIR) / "samples" / "sample";
    return options;
}

SessionRace::SessionRace(const RaceOptions& options) : name_(options.name) {
    LoadSettings();
    ui::HeadlessUi::instance().reset();
    // A given folder is used as it stands: the form, data and events options are not written, and
    // dir_ stays null, so dir() must not be called.
    if (!options.folder.empty()) {
        folder_ = options.folder.string() + "/";
    } else {
        dir_ = std::make_unique<TempDir>();
        folder_ = dir_->folder();
        if (!options.fixture.empty()) copyFixture(options.fixture, dir_->path());
        if (!options.sampleRace.empty())
            std::filesystem::copy(options.sampleRace, dir_->path(), std::filesystem::copy_options::recursive);
        // Written after the copies, so that they replace copied files of the same name.
        if (!options.form.empty()) writeFile(path("frm"), options.form);
        if (!options.data.empty()) writeFile(path("DTA"), options.data);
        if (!options.events.empty()) write("EVENTS", options.events);
    }
    if (options.installed) {
        installRaceSession(&session_);
        installed_ = true;
    }
    // ADD_FAILURE does not end the test, so its body still runs after a failed opening.
    if (options.open && !open()) ADD_FAILURE() << "the race " << path("frm") << " did not open";
}

SessionRace::~SessionRace() {
    if (session_.databaseLoaded()) session_.clearMemory();
    session_.discard();
    // A session that another owner has installed since is left in place. This one must be taken
    // out before session_ is destroyed, or the installed pointer would dangle.
    if (installed_ && raceSession() == &session_) installRaceSession(nullptr);
    raceFolder.clear();
    raceName.clear();
}

bool SessionRace::open() {
    if (!buildDatabase()) return false;
    // Nothing is undone here when openRace throws; the destructor clears the database if it is
    // still loaded.
    try {
        session_.openRace();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool SessionRace::buildDatabase() {
    // Set again on each build, because another SessionRace may have changed or cleared them since.
    raceFolder = folder_;
    raceName = name_;
    try {
        session_.buildDatabase(path("frm"));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void SessionRace::close() { session_.clearMemory(); }

RecordEngine& SessionRace::db() {
    if (!master().database()) throw std::logic_error("no race open");
    return *master().database();
}

std::string SessionRace::path(const std::string& extension) const { return folder_ + name_ + "." + extension; }

void SessionRace::remove(const std::string& name) const { std::filesystem::remove(*this / name); }

// Reads the file, not the record store, and counts 74 bytes a record: record 2 starts at 148. It
// suits only forms of that record length. A number past the end gives an empty string.
std::string SessionRace::record(int n) const {
    std::string data = readFile(path("DTA"));
    size_t at = static_cast<size_t>(n) * kRecordLength;
    return at < data.size() ? data.substr(at, kRecordLength) : std::string();
}

int SessionRace::appendRecord(const std::string& image) {
    RecordWrite write(kAppendRecord, image);
    return writeRecord(write) == RecordStatus::Ok ? write.record : -1;
}

bool SessionRace::appendRecords(const std::vector<std::string>& images) {
    std::vector<RecordWrite> writes;
    writes.reserve(images.size());
    for (const std::string& image : images) writes.emplace_back(kAppendRecord, image);
    return writeRecords(writes) == RecordStatus::Ok;
}

bool SessionRace::setLive(int record, bool live) {
    std::string image;
    if (recordStore().read(record, image) != RecordStatus::Ok || image.empty()) return false;
    // The byte under the mark is not kept, and bringing a record back puts a blank there. Bib 104
    // has a blank in that place anyway, so its image comes back whole; this holds for bibs of up
    // to four digits.
    if (!live) image[0] = '\\';
    else if (image[0] == '\\') image[0] = ' ';
    RecordWrite write(record, image);
    return writeRecord(write) == RecordStatus::Ok;
}

// A count that fails also gives 0.
int SessionRace::recordCount() const {
    int records = 0, live = 0;
    return recordStore().count(records, live) == RecordStatus::Ok ? records : 0;
}

void SampleRaceTest::SetUp() {
    ASSERT_TRUE(race_.open()) << "the sample race did not open";
    raceState().raceOpen = true;
    // A box shown during the opening fails the test even though the race opened.
    const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_TRUE(boxes.empty()) << boxes.front().text;
}

// GoogleTest runs this after a failed assertion in SetUp too, so the open flag does not carry over
// into the next test.
void SampleRaceTest::TearDown() {
    race_.close();
    raceState().raceOpen = false;
}

std::string sessionRecord(const std::string& bib, const std::string& name, const std::string& sex,
                          const std::string& dob, const std::string& age, const std::string& div,
                          const std::string& chip, const std::string& modified) {
    // This cuts a value that is too long, while right only pads: bib and age must fit their 5 and
    // 3 characters, or every later field shifts.
    auto left = [](std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    };
    auto right = [](const std::string& s, size_t n) { return std::string(n > s.size() ? n - s.size() : 0, ' ') + s; };
    return right(bib, 5) + left(name, 20) + left(sex, 1) + left(dob, 10) + right(age, 3) + left(div, 6) +
           left(chip, 8) + left(modified, 19) + "\r\n";
}

// An unknown label and a record that is too short give the same empty string as a blank field. The
// deletion mark counts as part of Bib.
std::string fieldOf(const std::string& record, const std::string& label) {
    for (const FieldSpan& f : kFields) {
        if (label != f.label) continue;
        if (record.size() < f.offset + f.length) return {};
        std::string value = record.substr(f.offset, f.length);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        // On a blank value find_first_not_of gives npos, which substr would throw on; min turns it
        // into 0.
        return value.substr(std::min(value.find_first_not_of(' '), value.size()));
    }
    return {};
}

// An unknown event and one whose finishers cannot be had both give an empty list.
std::vector<int> finishersOf(const std::string& event) {
    EventResults* e = findResdefByName(event);
    if (!e) return {};
    return e->getFinsInNewlyAllocatedArray(0, e->getN_bibs()).value_or(std::vector<int>{});
}

std::vector<int> timesOf(const std::string& event) {
    EventResults* e = findResdefByName(event);
    if (!e) return {};
    return e->getTimesInNewlyAllocatedArray(0, e->getN_times()).value_or(std::vector<int>{});
}

}  // namespace qvtest

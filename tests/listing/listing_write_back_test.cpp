// Golden files of the listings that change the race instead of (or besides) printing: after
// the run the data file and the events' result files must hold exactly the expected bytes.
// Each case is tests/fixtures/writeback/<name>/ with listing.lst (and the files it reads) and
// any of: expected (the output), RACE.DTA (the data file), results (the result files of every
// event as "event: record@time ...", read back from disk after the race saves them). A case's
// own <event>.FN2 and .TM4 replace that event's results before the run.

#include "listing_race_helpers.h"

#include "racedb/results_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace qvtest {
namespace {

struct WriteBackCase {
    const char* name;
};

const WriteBackCase kCases[] = {
    {"selected"},
    {"selected_value"},
    {"numbers"},
    {"ages"},
    {"event_to_database"},
    {"import"},
    {"laps_to_rounds"},
    {"assign_times"},
    {"database_to_event"},
    {"labels"},
    {"tally"},
    {"missing_numbers"},
    {"numbers_used"},
    {"sums"},
    {"products"},
    {"total"},
    {"look_up"},
    {"team_laps_to_rounds"},
    {"quotients"},
};

// The result files of every event that has them, as text.
std::string resultFiles(const ListingRace& race) {
    std::string text;
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        std::filesystem::path fn2 = race.path(e->name + ".FN2"), tm4 = race.path(e->name + ".TM4");
        if (!std::filesystem::exists(fn2)) continue;
        std::string fin = readFile(fn2);
        std::string tim = std::filesystem::exists(tm4) ? readFile(tm4) : std::string();
        text += e->name + ":";
        for (size_t i = 0; 2 * i + 1 < fin.size(); ++i) {
            unsigned record = static_cast<uint8_t>(fin[2 * i]) | static_cast<uint8_t>(fin[2 * i + 1]) << 8;
            text += " " + std::to_string(record);
            if (4 * i + 3 < tim.size()) {
                uint32_t t = 0;
                for (int k = 3; k >= 0; --k) t = t << 8 | static_cast<uint8_t>(tim[4 * i + static_cast<size_t>(k)]);
                text += "@" + std::to_string(static_cast<int32_t>(t));
            }
        }
        text += "\n";
    }
    return text;
}

// Compares with the expected file; a missing expected file fails and leaves the actual bytes
// beside the build for review.
void expectFile(const std::string& dir, const char* name, const std::string& actual, const char* caseName) {
    std::filesystem::path expected = fixturePath(dir + name);
    if (!std::filesystem::exists(expected)) {
        writeFile(std::filesystem::path(QV_BINARY_DIR) / (std::string("writeback_") + caseName + "_" + name), actual);
        ADD_FAILURE() << "case " << caseName << ": no expected " << name;
        return;
    }
    std::string wanted = readFile(expected);
    EXPECT_EQ(actual, wanted) << "case " << caseName << ", file " << name;
    if (actual != wanted)
        writeFile(std::filesystem::path(QV_BINARY_DIR) / (std::string("writeback_") + caseName + "_" + name), actual);
}

class WriteBack : public ::testing::TestWithParam<WriteBackCase> {};

TEST_P(WriteBack, RaceFilesMatchExpectedBytes) {
    const WriteBackCase& c = GetParam();
    const std::string dir = std::string("writeback/") + c.name + "/";
    ListingRace race("races/writeback");
    for (const auto& entry : std::filesystem::directory_iterator(fixturePath(dir))) {
        const std::string file = entry.path().filename().string();
        if (file == "expected" || file == "RACE.DTA" || file == "results") continue;
        std::filesystem::copy_file(entry.path(), race.path(file), std::filesystem::copy_options::overwrite_existing);
        // A case's own result files replace the event's results.
        if (entry.path().extension() == ".FN2") {
            EventResults* event = findResdefByName(entry.path().stem().string());
            ASSERT_NE(event, nullptr) << file;
            (void)event->load();
        }
    }
    RecordingHost host;
    std::string output = race.runWith(host, "CASE.lst", readFile(fixturePath(dir + "listing.lst")));
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        if (e->changed) {
            (void)e->save();
            EXPECT_EQ(e->changed, 0u) << "case " << c.name << ", event " << e->name << " not saved";
        }
    }
    if (std::filesystem::exists(fixturePath(dir + "expected"))) expectFile(dir, "expected", output, c.name);
    if (std::filesystem::exists(fixturePath(dir + "RACE.DTA")))
        expectFile(dir, "RACE.DTA", readFile(race.path("RACE.DTA")), c.name);
    if (std::filesystem::exists(fixturePath(dir + "results"))) expectFile(dir, "results", resultFiles(race), c.name);
}

INSTANTIATE_TEST_SUITE_P(Listings, WriteBack, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WriteBackCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qvtest

// The entrant documents as Python's csv and json modules read them: the plain and mapped
// delimited forms with results columns (places, paces, rates), RTRT's JSON array and
// RunSignUp's participants document; quoting per RFC 4180, dates re-formatted, no pace or
// rate made up from a missing or zero time.

#include "core/dictionary.h"
#include "core/settings.h"
#include "core/time_formats.h"
#include "online/uploads/entrant_export.h"
#include "online/uploads/participants_document.h"
#include "support/test_support.h"
#include "support/upload_race_helpers.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kReadCsv = R"(import csv, json, sys
with open(sys.argv[1], newline="", encoding="cp1252") as f:
    print(json.dumps(list(csv.reader(f))))
)";
constexpr const char* kReadJson = R"(import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    print(json.dumps(json.load(f)))
)";

// Name (10), Bib (4), DOB (10, date), Shirt (4).
EntrantColumn dataColumn(const char* name, int offset, int length, bool date = false) {
    EntrantColumn c;
    c.name = name;
    c.hasField = true;
    c.field.name = name;
    c.field.offset = offset;
    c.field.length = length;
    c.field.isDate = date;
    return c;
}

EntrantRow row(int position, int record, const std::string& name, const std::string& bib, const std::string& dob,
               const std::string& shirt, const std::string& id = "") {
    auto pad = [](std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    };
    return {position, record, pad(name, 10) + pad(bib, 4) + pad(dob, 10) + pad(shirt, 4) + "\r\n", id};
}

Json::Value rows(std::initializer_list<std::initializer_list<const char*>> lines) {
    Json::Value out(Json::arrayValue);
    for (const auto& line : lines) {
        Json::Value r(Json::arrayValue);
        for (const char* item : line) r.append(item);
        out.append(r);
    }
    return out;
}

class EntrantExport : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Settings.dateFormat;
        Settings.dateFormat = 1;  // MM/DD/YY
    }
    void TearDown() override { Settings.dateFormat = saved_; }

    Json::Value read(const std::string& document, const char* script) {
        qvtest::writeFile(dir_ / "doc.txt", document);
        return qvtest::pythonReads(dir_, script, (dir_ / "doc.txt").string());
    }
    std::vector<EntrantColumn> fixtureColumns() {
        EntrantColumn time;
        time.name = "Time";
        time.results = true;
        time.place = true;
        time.timeFormat = 1;
        time.paceDistance = 5;
        time.paceHeader = "Pace/km";
        time.rateDistance = 3.1;
        time.times = std::vector<int>(10, kNoTime);
        time.times[1] = 150000;  // 25:00
        time.times[2] = 180000;
        return {dataColumn("Name, \"first\"", 0, 10), dataColumn("Bib", 10, 4), dataColumn("DOB", 14, 10, true), time};
    }
    std::vector<EntrantRow> fixtureRows() {
        // List positions 0, 1 and 3: places count positions, a skipped record keeps its place.
        return {row(0, 1, "Doe, \"JJ\"", "7", "3/4/05", "M", "901"), row(1, 2, "Line\nTwo", "8", "3/4/95", "L"),
                row(3, 4, "Eve", "9", "garbage", "S")};
    }
    qvtest::TempDir dir_;
    int saved_ = 1;
};

TEST_F(EntrantExport, DelimitedFormsReadBackWithPlacesPacesRatesAndIsoDates) {
    ExportOptions options;
    options.isoDates = true;
    options.placeBase = 40;
    options.currentYear2 = 24;
    const Json::Value plain = read(exportEntrants(fixtureColumns(), fixtureRows(), options, {}), kReadCsv);
    EXPECT_EQ(plain, rows({{"Name, \"first\"", "Bib", "DOB", "place", "Time", "Pace/km", "rate"},
                           {"Doe, \"JJ\"", "7", "2005-03-04", "41", "25:00", "5:00", "7.4"},
                           {"Line\nTwo", "8", "1995-03-04", "42", "30:00", "6:00", "6.2"},
                           {"Eve", "9", "", "44", "", "", ""}}))
        << plain.toStyledString();

    // The results service's form: registration ids first, names through the mappings.
    Dictionary fields, headers;
    (void)fields.add("bib_num", "Bib");
    (void)headers.add("chip_time", "Time");
    options.mode = ExportMode::ResultsService;
    options.delimiter = ';';
    const std::string document = exportEntrants(fixtureColumns(), fixtureRows(), options, {&fields, &headers});
    EXPECT_EQ(document.substr(0, document.find('\r')), R"(registration_id;"Name, ""first""";bib_num;DOB;place;chip_time;Pace/km;rate)");
    EXPECT_EQ(document.substr(document.find('\n') + 1, 3), "901");
}

TEST_F(EntrantExport, RunSignUpResultsMarksUnmappedNamesAndRtrtDropsThem) {
    Dictionary fields, headers;
    (void)fields.add("bib", "Bib");
    (void)headers.add("Bib", "Bib");
    std::vector<EntrantColumn> columns = {dataColumn("Shirt", 24, 4), dataColumn("event_id", 24, 4),
                                          dataColumn("Bib", 10, 4)};
    ExportOptions options;
    options.mode = ExportMode::RunSignUpResults;
    const std::string results = exportEntrants(columns, {}, options, {&fields, &headers});
    EXPECT_EQ(results, "registration_id,#|Shirt,event_id,Bib\r\n");

    options.mode = ExportMode::Rtrt;
    options.isoDates = true;
    options.currentYear2 = 24;
    (void)fields.add("birthdate", "DOB");
    (void)fields.add("name", "Name, \"first\"");
    columns = fixtureColumns();
    columns.pop_back();
    const Json::Value rtrt = read(exportEntrants(columns, fixtureRows(), options, {&fields, nullptr}), kReadJson);
    ASSERT_TRUE(rtrt.isArray()) << rtrt.toStyledString();
    ASSERT_EQ(rtrt.size(), 3u);
    EXPECT_EQ(rtrt[0]["name"].asString(), "Doe, \"JJ\"");
    EXPECT_EQ(rtrt[0]["bib"].asString(), "7");
    EXPECT_EQ(rtrt[0]["birthdate"].asString(), "2005-03-04");
    EXPECT_EQ(rtrt[2]["birthdate"].asString(), "") << "a date that does not read is empty, not the raw text";
    EXPECT_EQ(rtrt[0].size(), 3u) << "Shirt has no RTRT name and is left out";
}

TEST_F(EntrantExport, AMissingOrZeroTimeGivesNoPaceAndNoRate) {
    struct Case {
        const char* name;
        int time;
        bool startEvent;
        const char* line;  // time, pace, rate
    };
    const Case cases[] = {
        {"no time", kNoTime, false, ",,"},
        {"a start event's no time is no time, not a huge pace", kNoTime, true, ",,"},
        {"a zero time divides nothing", 0, false, ",,"},
        {"a start event's time is one hundredth less", 100001, true, "16:40,5:20,11.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntrantColumn time;
        time.name = "Time";
        time.results = true;
        time.timeFormat = 1;
        time.startEvent = c.startEvent;
        time.paceDistance = 3.125;
        time.rateDistance = 3.125;
        time.times = {kNoTime, c.time};
        ExportOptions options;
        options.header = false;
        const std::string out = exportEntrants({time}, {EntrantRow{0, 1, std::string(30, ' '), ""}}, options, {});
        EXPECT_EQ(out, std::string(c.line) + "\r\n");
    }
}

TEST_F(EntrantExport, ParticipantsDocumentReadsBackWithAnswersAndDates) {
    // Name (10), Bib (4), DOB (10), Shirt (4) behind the labels the mapping names.
    Dictionary mapping;
    (void)mapping.add("first_name", "Name");
    (void)mapping.add("bib_num", "Bib");
    (void)mapping.add("dob", "DOB");
    (void)mapping.add("street", "Nowhere");
    (void)mapping.add("T-shirt size", "Shirt");
    (void)mapping.add("Vegan", "Shirt");
    (void)mapping.add("Comment", "Name");
    ParticipantsLayout layout;
    layout.members["first_name"] = dataColumn("Name", 0, 10).field;
    layout.members["bib_num"] = dataColumn("Bib", 10, 4).field;
    layout.members["dob"] = dataColumn("DOB", 14, 10).field;
    Json::Value responses;
    responses[0]["response"] = "M";
    responses[0]["response_id"] = 701;
    layout.questions.push_back({Json::Value(77), 'R', responses, dataColumn("Shirt", 24, 4).field});
    layout.questions.push_back({Json::Value(78), 'B', Json::Value(), dataColumn("Shirt", 24, 4).field});
    layout.questions.push_back({Json::Value(79), 'F', Json::Value(), dataColumn("Name", 0, 10).field});
    std::vector<EntrantRow> entrants = fixtureRows();
    entrants[1] = row(1, 2, "Caf\xe9", "8", "7/4/85", "yes");
    const Json::Value doc = read(participantsDocumentText(layout, entrants, 24), kReadJson);
    const Json::Value& p = doc["participants"];
    ASSERT_EQ(p.size(), 3u) << doc.toStyledString();
    EXPECT_EQ(p[0]["registration_id"].asString(), "901") << "the stored id without a mapped field";
    EXPECT_EQ(p[0]["user"]["first_name"].asString(), "Doe, \"JJ\"");
    EXPECT_EQ(p[0]["user"]["dob"].asString(), "2005-03-04");
    EXPECT_TRUE(p[0]["user"]["address"].isNull());
    EXPECT_EQ(p[1]["user"]["first_name"].asString(), "Caf\xc3\xa9") << "Windows-1252 text goes out as UTF-8";
    EXPECT_EQ(p[1]["user"]["dob"].asString(), "1985-07-04");
    EXPECT_FALSE(p[2]["user"].isMember("dob")) << "a date that does not read is left out";
    EXPECT_EQ(p[0]["question_responses"][0]["response_id"].asInt(), 701);
    EXPECT_EQ(p[1]["question_responses"][0].size(), 1u) << "no choice matches: the question id only";
    EXPECT_EQ(p[1]["question_responses"][1]["response"].asString(), "T");
    EXPECT_EQ(p[0]["question_responses"][1]["response"].asString(), " ");
    EXPECT_EQ(p[2]["question_responses"][2]["response"].asString(), "Eve");

    EXPECT_TRUE(participantsDocument(layout, {}, 24)["participants"].isNull());
}

}  // namespace

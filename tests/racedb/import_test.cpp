#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/database_state.h"
#include "racedb/delimited_export.h"
#include "racedb/delimited_import.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "record_fixture_helpers.h"
#include "racedb/race_windows.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using qvtest::fixtureRecord;
using qvtest::OpenRace;
using qvtest::recordOf;
using qvtest::TempDir;

constexpr int kLength = 39;

// Runs a Python script with the csv module; false when it failed.
bool runPython(const TempDir& dir, const std::string& script, const std::string& arguments) {
    qvtest::writeFile(dir / "script.py", script);
    std::string command = qvtest::systemPython() + " " + (dir / "script.py").string() + " " + arguments;
    return std::system(command.c_str()) == 0;
}

void importFile(const std::string& path, bool replace) { importDelimitedFile(path, replace); }

TEST(DelimitedImport, RoundTripWithPythonCsv) {
    OpenRace race;
    TempDir dir;
    // Python writes the file: quoted fields with commas, quotes, line breaks and tabs, and
    // dates in the forms the import rewrites.
    ASSERT_TRUE(runPython(dir, R"(import csv, sys
rows = [["Bib", "Name", "DOB", "Sex", "Age"],
        ["7", 'Doe, "JJ"', "1/2/99", "m", "5"],
        ["8", "Line\r\nBreak", "3/8/1970", "f", "42"],
        ["9", "Tab\there", "3/4/5", "M", "1234"],
        ["10", "  Leading", "", "", ""]]
with open(sys.argv[1], "w", newline="", encoding="cp1252") as f:
    csv.writer(f).writerows(rows)
)",
                          (dir / "in.csv").string()));
    importFile((dir / "in.csv").string(), false);
    EXPECT_EQ(dbState().n_records, 9);
    std::string data = race.dataFile();
    EXPECT_EQ(recordOf(data, 3), fixtureRecord("7", "Doe, \"JJ\"", "01/02/99", "M", "5"));  // the free slot first
    EXPECT_EQ(recordOf(data, 6), fixtureRecord("8", "LineBreak", "03/08/70", "F", "42"));
    EXPECT_EQ(recordOf(data, 7), fixtureRecord("9", "Tab\there", "03/04/05", "M", "123"));
    EXPECT_EQ(recordOf(data, 8), fixtureRecord("10", "Leading"));
    // The search areas were rebuilt from the file.
    EXPECT_EQ(srch(dbState().searchAreas, "    9", 5, dbState().n_records, 0, true), 7);
    EXPECT_EQ(srch(dbState().searchAreas->next, "DOE", 3, dbState().n_records, 0, true), 3);

    ASSERT_TRUE(std::filesystem::exists(race.path("DTA")));
    exportDatabaseCsv((dir / "out.csv").string());
    // Python reads the export back.
    ASSERT_TRUE(runPython(dir, R"(import csv, sys
with open(sys.argv[1], newline="", encoding="cp1252") as f:
    rows = list(csv.reader(f))
want = [["Bib", "Name", "DOB", "Sex", "Age"],
        ["101", "SMITH JOHN", "01/02/80", "M", "44"],
        ["102", "JONES MARY", "03/04/91", "F", "33"],
        ["7", 'Doe, "JJ"', "01/02/99", "M", "5"],
        ["17", "SMALL ANN", "", "F", "8"],
        ["200", "ADAMS BOB", "12/25/70", "M", "54"],
        ["8", "LineBreak", "03/08/70", "F", "42"],
        ["9", "Tab\there", "03/04/05", "M", "123"],
        ["10", "Leading", "", "", ""]]
if rows != want:
    print(rows)
    sys.exit(1)
)",
                          (dir / "out.csv").string()));
}

TEST(DelimitedImport, TabDelimitedAfterThePrompt) {
    struct Case {
        const char* answer;
        bool imported;
    } cases[] = {{"TAB", true}, {"tab", true}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "cancel");
        OpenRace race;
        TempDir dir;
        qvtest::writeFile(dir / "in.txt", "Bib\tName\r\n301\tTABBED RUNNER\r\n");
        auto& host = ui::HeadlessUi::instance();
        host.reset();
        host.scriptInput(c.answer ? std::optional<std::string>(c.answer) : std::nullopt);
        std::string before = race.dataFile();
        importFile((dir / "in.txt").string(), false);
        ASSERT_EQ(host.inputPrompts().size(), 1u);
        EXPECT_EQ(host.inputPrompts()[0],
                  "Quoravel: Not a comma-delimited file\nEnter delimiter\nFor tab-delimited, enter word \"tab\"");
        if (c.imported) EXPECT_EQ(recordOf(race.dataFile(), 3), fixtureRecord("301", "TABBED RUNNER"));
        else EXPECT_EQ(race.dataFile(), before);
    }
}

TEST(DelimitedImport, ReplaceUpdatesByBibAndAddsTheRest) {
    OpenRace race;
    TempDir dir;
    std::string before = race.dataFile();
    qvtest::writeFile(dir / "in.csv", "Bib,Age \r\n102,34\r\n555,21\r\n 1 , ,\r\n,,\r\n");
    importFile((dir / "in.csv").string(), true);
    std::string data = race.dataFile();
    EXPECT_EQ(recordOf(data, 2), fixtureRecord("102", "JONES MARY", "03/04/91", "F", "34"));
    EXPECT_EQ(recordOf(data, 3), fixtureRecord("555", "", "", "", "21"));  // the deleted record's slot
    EXPECT_EQ(recordOf(data, 6), fixtureRecord("1", ""));
    EXPECT_EQ(dbState().n_records, 7);
    EXPECT_EQ(recordOf(data, 1), recordOf(before, 1));
}

TEST(DelimitedImport, HeaderColumnsAndDates) {
    OpenRace race;
    TempDir dir;
    // The field question: "Years" is the age; Cancel once cancel is set.
    struct FieldQuestion : RaceWindows {
        std::vector<std::string> asked;
        bool cancel = false;
        ImportFieldChoice chooseImportField(const std::string& text, FieldDef* form) override {
            asked.push_back(text);
            ImportFieldChoice choice;
            if (cancel) return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
            if (text == "Years") {
                choice.kind = ImportFieldChoice::Kind::Field;
                for (FieldDef* f = form; f; f = f->next)
                    if (f->name && std::string(f->name) == "Age") choice.field = f;
            }
            return choice;
        }
    } question;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), question);
    const std::vector<std::string>& asked = question.asked;
    // Day first with date format 2; a value longer than its field is cut first.
    Settings.dateFormat = 2;
    qvtest::writeFile(
        dir / "in.csv",
        "Name,,Shoe,Years,DOB\r\nDAY FIRST,x,42,7,5/6/2024\r\nLONGER THAN TWENTY CHARACTERS,,,,2024/1/5\r\n");
    importFile((dir / "in.csv").string(), false);
    EXPECT_EQ(asked, (std::vector<std::string>{"Shoe", "Years"}));  // the empty header asks nothing
    std::string data = race.dataFile();
    EXPECT_EQ(recordOf(data, 3), fixtureRecord("", "DAY FIRST", "05/06/24", "", "7"));
    EXPECT_EQ(recordOf(data, 6), fixtureRecord("", "LONGER THAN TWENTY C", "2024/01/"));

    // Cancel in the field question imports nothing.
    question.cancel = true;
    std::string before = race.dataFile();
    importFile((dir / "in.csv").string(), false);
    EXPECT_EQ(race.dataFile(), before);
}

TEST(DelimitedImport, MissingFileAndOddLinesChangeNothingStored) {
    OpenRace race;
    TempDir dir;
    auto& host = ui::HeadlessUi::instance();
    host.reset();
    std::string before = race.dataFile();
    importFile((dir / "none.csv").string(), false);
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].text, "Problem opening file: " + (dir / "none.csv").string());
    qvtest::writeFile(dir / "odd.csv", "Bib,Name\r\n\r\n , , \r\n600,TOO,MANY,VALUES,HERE\r\n\"unterminated,quote\r\n");
    importFile((dir / "odd.csv").string(), false);
    std::string data = race.dataFile();
    EXPECT_EQ(data.substr(0, 3 * kLength), before.substr(0, 3 * kLength));
    EXPECT_EQ(recordOf(data, 3), fixtureRecord("600", "TOO"));
    EXPECT_EQ(recordOf(data, 6), fixtureRecord("unter", ""));  // all of it in the first column
}

TEST(DelimitedExport, LiveRecordsWithQuoting) {
    OpenRace race;
    TempDir dir;
    exportDatabaseCsv((dir / "out.csv").string());
    EXPECT_EQ(qvtest::readFile(dir / "out.csv"),
              "Bib,Name,DOB,Sex,Age\r\n"
              "101,SMITH JOHN,01/02/80,M,44\r\n"
              "102,JONES MARY,03/04/91,F,33\r\n"
              "17,SMALL ANN,,F,8\r\n"
              "200,ADAMS BOB,12/25/70,M,54\r\n");
    auto& host = ui::HeadlessUi::instance();
    host.reset();
    exportDatabaseCsv((dir / "missing" / "out.csv").string());
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].text, "Problem opening destination : " + (dir / "missing" / "out.csv").string());
}

TEST(DelimitedExport, HeadersAreQuotedLikeValues) {
    OpenRace race;
    TempDir dir;
    struct Case {
        const char* header;
        const char* written;
    };
    const Case cases[] = {
        {"Bib", "Bib"},
        {"Runner \"No.\"", "\"Runner \"\"No.\"\"\""},
        {"Last, First", "\"Last, First\""},
        {"\"", "\"\"\"\""},
    };
    std::vector<ExportColumn> columns = databaseColumns(race.db().form);
    ASSERT_GE(columns.size(), std::size(cases));
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        columns[i].header = cases[i].header;
        expected += (i ? "," : "") + std::string(cases[i].written);
    }
    columns.resize(std::size(cases));
    FILE* out = std::fopen((dir / "out.csv").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    writeDelimitedRecords(race.db(), columns, out, ',', true);
    std::fclose(out);
    const std::string text = qvtest::readFile(dir / "out.csv");
    EXPECT_EQ(text.substr(0, text.find("\r\n")), expected);
}

}  // namespace

/*
 * Feeds raw device lines to parseChipLine and compares the outcome with hand-worked values. A line
 * and a ChipLineContext go in; a ChipLineKind comes back, and for a Read the ChipRead and the
 * context's location and event number are filled as well. Gun times are Dropped as reads but leave
 * entries in guntime.ini, with locations turned into event names through events_mapping.ini.
 * Loading that mapping raises a question in the headless UI, so tests that touch it must script or
 * give an answer. The settings, the mapping and the headless UI are shared between tests, while
 * the token and semicolon splitters are checked without a race.
 */
#include "timing/chip_formats.h"

#include "core/dictionary.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_store.h"
#include "timing/device_table.h"
#include "timing/serial_io.h"
#include "timing/winning_time.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using qvtest::TimingRace;

// One input line with the settings it is parsed under and the result it must give. The members
// from mat on have defaults, so a row names them only up to the last one it needs. For a Dropped
// or Unreadable row only kind is compared; the remaining expected values are placeholders.
struct FormatCase {
    const char* name;
    std::string line;
    int device;  // the row's device code; -1 for no row
    // Goes into Settings.useAmbBib for this row. It can move a code from chip to bib: the same
    // race|result passing gives chip 777 when false and bib 777 when true. The QVCI row sets it
    // too and still expects a chip.
    bool ambBib;
    ChipLineKind kind;
    const char* chip;
    const char* bib;
    // Hundredths of a second since midnight: 12:34:56.78 is 45296 seconds and 78 hundredths, so
    // 4529678. Thousandths are rounded up, not to the nearest: 12:34:56.781 gives 4529679.
    int time;
    bool bibRoute;
    int mat = 0, reader = 0, lap = 0, group = 0;
    const char* location = nullptr;  // the read's location, when it writes one
    int eventNumber = 2;             // the event number after parsing (the caller gives 2)
    int startEvent = 2;              // the event number the caller gives
};

// Builds a line whose fields are found by position alone, so the offsets matter and not the
// spacing. Counting from 0, the chip takes 19 characters from 40 and the time starts at 80, where
// "1234 56" reads as 12:34:56, or 4529600.
std::string fixedColumns() {
    std::string line(90, ' ');
    line[0] = '5';
    line.replace(30, 10, "R         ");
    line.replace(40, 19, "ABCDEFGHIJKLMNOPQRS");
    line.replace(80, 7, "1234 56");
    return line;
}

// Goes through formatWtChipRecord, so the formatter and the parser are checked against each other.
// The first four bytes are hour, minute, second and tenths: 12, 34, 56, 7 gives 4529670. The bytes
// from 0xAB on come back as hex digits in the chip, "ABCD 0102030405060708".
std::string wtRecordText() {
    const unsigned char record[16] = {12, 34, 56, 7, 'A', '1', 0xAB, 0xCD, 1, 2, 3, 4, 5, 6, 7, 8};
    char text[48];
    formatWtChipRecord(record, text);
    return text;
}

// After "aa" come the reader in hex (0A is 10) and a chip of 12 characters, then 10 filler
// characters that bring the time to offset 26. The last two digits of the time are hex hundredths:
// 1F is 31, so 12:34:56 becomes 4529631.
std::string ipicoLine() {
    std::string p = "aa0A058001234567";
    p += std::string(10, '-');
    p += "1234561F";
    return p;
}

TEST(ChipFormats, EveryRuleReadsItsFieldsTable) {
    TimingRace race(5);
    race.addEvent("Start");
    race.addEvent("Finish");
    // Some rows need working out. In the Macsha lines ",5" counts as 5 thousandths and rounds up
    // to 1 hundredth (4320501), while ".500" gives 50 (4320550). 45296780000 microseconds divided
    // by 10000 is 4529678. In the ChampionChip line "0412345" the second digit is group 4 and the
    // last five are the bib; after the time, 01, 02 and 0003 are reader 1, mat 2 and lap 3.
    // Several formats turn the leading zeros of a bib into blanks, so "0042" is expected as "
    // 42".
    const FormatCase cases[] = {
        {"2 date and chip", "2024-05-05 12:34:56:78:ABC123", -1, false, ChipLineKind::Read, "ABC123", "", 4529678,
         false},
        {"3 quoted csv", "\"1\",\"tAB12345\",\"2024/05/05\",\"12.34.56\",\"789\",\"x\",\"y\",\"7\"", -1, false,
         ChipLineKind::Read, "AB12345", "", 4529679, false, 7},
        {"4 WTA record", "\"01WTA?12:34:56.78   ABC123", DEV_CHAMPIONCHIP, false, ChipLineKind::Read, "ABC123", "",
         4529608, false, 1},
        {"5 Winning Time chip record", wtRecordText(), DEV_WINNING_TIME, false, ChipLineKind::Read,
         "ABCD 0102030405060708", "", 4529670, false, 1},
        {"6 microseconds of the day", "1 123 45296780000", -1, false, ChipLineKind::Read, "", "123", 4529678, true},
        {"6 Orvane line without its start", "9 123 45296780000", DEV_ORVANE_CLUB, false, ChipLineKind::Dropped, "", "",
         0, false},
        {"7 Macsha comma fraction", "a;b;456;d;12:00:05,5", DEV_MACSHA, false, ChipLineKind::Read, "", "456", 4320501,
         true},
        {"7 Macsha dot fraction", "a;b;456;d;12:00:05.500", DEV_MACSHA, false, ChipLineKind::Read, "", "456", 4320550,
         true},
        {"7 Macsha too few fields", "a;b;456", DEV_MACSHA, false, ChipLineKind::Unreadable, "", "", 0, false},
        {"8 race|result passing", "#P;1;777;x;10:00:00.123", DEV_RACE_RESULT, false, ChipLineKind::Read, "777", "",
         3600013, false},
        {"8 race|result passing as bib", "#P;1;777;x;10:00:00.123", DEV_RACE_RESULT, true, ChipLineKind::Read, "",
         "777", 3600013, true},
        {"8 race|result keep-alive", "#KEEPALIVE;1", DEV_RACE_RESULT, false, ChipLineKind::Unreadable, "", "", 0,
         false},
        {"9 RFID", "1,4321,45296,780,0", DEV_RFID, false, ChipLineKind::Read, "4321", "", 4529678, false},
        {"9 RFID short", "1,4321,x", DEV_RFID, false, ChipLineKind::Unreadable, "", "", 0, false},
        {"10 fixed columns", fixedColumns(), -1, false, ChipLineKind::Read, "ABCDEFGHIJKLMNOPQRS", "", 4529600, false},
        {"11 AMB passing without a row", "@\t1\t2\t55\t1234.5\t3\t9\t0\t'AB1234567", -1, false, ChipLineKind::Read,
         "AB23456", "", 0, false, 0, 0, 3},
        {"11 AMB passing without chip", "@\t1\t2\t55\t1234.5\t3\t9\t0\t'", -1, false, ChipLineKind::Read, "55", "", 0,
         false, 0, 0, 3},
        {"12 other @ line", "@Ping@ something", -1, false, ChipLineKind::Dropped, "", "", 0, false},
        {"12 ? line", "?status report", -1, false, ChipLineKind::Dropped, "", "", 0, false},
        {"13 four tabs", "AB-12345\t12:34:56.789\t2\t5\tX", -1, false, ChipLineKind::Read, "AB12345", "", 4529679,
         false, 0, 0, 2},
        {"13 five tabs as bib", "AB-12345\t0042\t12:34:56.789\t2\t5\tX", -1, true, ChipLineKind::Read, "AB12345",
         "0042", 4529679, true, 0, 0, 2},
        {"13 wrong tab count", "AB-12345\t12:34:56.789", -1, false, ChipLineKind::Dropped, "", "", 0, false},
        {"14 mat bib time", "READER\t03\t0042 X 12:34:56.78", -1, false, ChipLineKind::Read, "03", "  42", 4529678,
         true, 3},
        {"14 thousandths", "READER\t03\t0042 X 12:34:56.781", -1, false, ChipLineKind::Read, "03", "  42", 4529679,
         true, 3},
        {"15 quoted time", "1,2,345,\"1:02:03.456\"", -1, false, ChipLineKind::Read, "", "345", 372346, true},
        {"16 mat reader bib time", "5,2,0,0,123,12:34:56.78", -1, false, ChipLineKind::Read, "", "123", 4529678, true,
         5, 2},
        {"16 without bib", "5,2,0,0,12345", -1, false, ChipLineKind::Unreadable, "", "", 0, false},
        {"17 blank first column", " 3 ABCDEFGHIJKLMNOP12:34:56.78", -1, false, ChipLineKind::Read, "ABCDEFGHIJKLMNOP",
         "", 4529678, false, 3},
        {"18 Active Timing", "Finish|0042|CHIPX|240505123456789||3", DEV_ACTIVE_TIMING, false, ChipLineKind::Read,
         "CHIPX", "  42", 4529679, false, 0, 0, 3, 0, "Finish"},
        {"19 iPico", ipicoLine(), DEV_IPICO, false, ChipLineKind::Read, "058001234567", "", 4529631, false, 0, 10},
        {"19 iPico short chip", "aa0A0580", -1, false, ChipLineKind::Unreadable, "", "", 0, false},
        {"20 iPico gun time", "ab" + std::string(14, '-') + "1234561F", -1, false, ChipLineKind::Dropped, "", "", 0,
         false},
        {"21 semicolon read", "Finish;ABC1234;12:34:56.78;x", -1, false, ChipLineKind::Read, "ABC1234", "", 4529678,
         false, 0, 0, 0, 0, "Finish"},
        {"22 tag checker", "xyz123 ok", DEV_JCHIP_CHECKER, false, ChipLineKind::Read, "RXYZ123", "", 0, false},
        {"23 J-chip", "D1234567012:34:56.780300002", DEV_JCHIP, false, ChipLineKind::Read, "1234567", "", 4529678,
         false, 0, 3, 2},
        {"24 open interface bib or chip", "QVBCI,123,12:34:56.78,Finish", -1, false, ChipLineKind::Read, "123", "",
         4529678, false, 0, 0, 0, 0, "Finish", 2},
        {"25 open interface chip", "QVCI,ABC,1:00:00.00,Start", -1, true, ChipLineKind::Read, "ABC", "", 360000, false,
         0, 0, 0, 0, "Start", 0},
        {"26 open interface bib", "QVBI,77,0:10:00,Finish", -1, false, ChipLineKind::Read, "", "77", 60000, true, 0, 0,
         0, 0, "Finish", 0},
        {"27 tab form with event", "CHIP1\t2024-05-05\t12:34:56.78\t1\t2\t3\t*u", -1, false, ChipLineKind::Read,
         "CHIP1", "", 4529678, false, 0, 0, 0, 0, nullptr, 3, 0},
        {"29 ChronoTrack", "CT01_33~5~Finish~1234~12:34:56.78~2", -1, false, ChipLineKind::Read, "", "1234", 4529678,
         true, 0, 0, 2, 0, "Finish"},
        {"29 ChronoTrack comma and no time", "CT01_13,5,Finish,1234", -1, false, ChipLineKind::Read, "", "1234", 0,
         true, 0, 0, 0, 0, "Finish"},
        {"29 ChronoTrack new location", "CT01_33~5~Finish~newlocation", -1, false, ChipLineKind::Dropped, "", "", 0,
         false},
        {"29 ChronoTrack fields missing", "CT01_33~5~Finish", -1, false, ChipLineKind::Unreadable, "", "", 0, false},
        {"29 ChronoTrack unknown separator", "CT01_93~5~Finish~1~2", -1, false, ChipLineKind::Dropped, "", "", 0,
         false},
        {"30 generic semicolon", "x;CHIPZ;y;12:34:56.789", -1, false, ChipLineKind::Read, "CHIPZ", "", 4529679, false},
        {"31 ChampionChip chip with group", "041234512:34:56.789010200030000", -1, false, ChipLineKind::Read, "12345",
         "12345", 4529679, false, 2, 1, 3, 4},
        {"31 ChampionChip as bib", "041234512:34:56.789010200030000", -1, true, ChipLineKind::Read, "", "12345",
         4529679, true, 2, 1, 3, 4},
        {"31 second digit zero is a bib", "A012345 whatever", -1, false, ChipLineKind::Read, "", "12345", 0, true},
        {"31 chip code", "ABCDEFG" + std::string(20, ' '), -1, false, ChipLineKind::Read, "ABCDEFG", "", 0, false},
        {"31 hours in three columns", "ABCDEFG012:34:56.7801020003", -1, false, ChipLineKind::Read, "ABCDEFG", "",
         4529678, false, 2, 1, 3},
        {"pre ARM", "ARM 1234567890", -1, false, ChipLineKind::Dropped, "", "", 0, false},
        {"pre tilde", "~1234567890", -1, false, ChipLineKind::Dropped, "", "", 0, false},
        {"pre equals", "=1234567890", -1, false, ChipLineKind::Dropped, "", "", 0, false},
        {"pre short", "123456", -1, false, ChipLineKind::Dropped, "", "", 0, false},
    };
    for (const auto& c : cases) {
        Settings.useAmbBib = c.ambBib;
        SerialIO row;
        row.device = c.device;
        std::string text = c.line;
        // Declared inside the loop so that a location written by one row cannot satisfy the check
        // of a later one.
        std::string location;
        // Device -1 passes a null row, which covers lines that arrive without a device table
        // entry; such lines must be recognised from their text alone.
        ChipLineContext context{nullptr, c.startEvent, c.device >= 0 ? &row : nullptr, &location, nullptr, nullptr};
        ChipRead read;
        ChipParse parse = parseChipLine(text, context, read);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse.kind, c.kind);
        // A line that is no read promises nothing about the fields of read, so they are not
        // compared.
        if (c.kind != ChipLineKind::Read) continue;
        EXPECT_EQ(read.chip, c.chip);
        EXPECT_EQ(read.bib, c.bib);
        EXPECT_EQ(read.time, c.time);
        // The bib route can be reported by the parse result or by the read itself. The table
        // accepts either, so it does not pin down which one a format uses.
        EXPECT_EQ(parse.bibRoute || read.bibRead, c.bibRoute);
        EXPECT_EQ(read.mat, c.mat);
        EXPECT_EQ(read.reader, c.reader);
        EXPECT_EQ(read.lap, c.lap);
        EXPECT_EQ(read.group, c.group);
        // A format that carries a location must write it both to the read and through the context
        // pointer.
        if (c.location) {
            EXPECT_EQ(read.location, c.location);
            EXPECT_EQ(location, c.location);
        }
        // Parsing may change the caller's event number: the tab form turns 0 into 3 from its own
        // field, and the QVCI and QVBI lines turn 2 into 0.
        EXPECT_EQ(context.eventNumber, c.eventNumber);
    }
    // The setting is global and would otherwise carry over into tests that run later in the same
    // process.
    Settings.useAmbBib = false;
}

TEST(ChipFormats, GunTimesGoToTheGunTimeFileByLocation) {
    TimingRace race(5);
    race.addEvent("Start");
    race.addEvent("Finish");
    qvtest::writeFile(race.path("events_mapping.ini"), "Mat7=Finish\r\n");
    // Queued before the first line is parsed, because loading the mapping file raises a question
    // about keeping it. An answer of No would empty the mapping, and Mat7 would no longer become
    // Finish.
    ui::HeadlessUi::instance().scriptLaterAnswer({ui::BoxAnswer::Yes, -1});  // keep the mapping file
    // The array is not const because the context takes a pointer to a modifiable location.
    struct GunCase {
        std::string line;
        std::string location;
    } cases[] = {
        {"ab" + std::string(14, '-') + "0805032F", ""},  {"@SPTIME08:05:03.2500000000000000000", "Mat7"},
        {"CT01_33~7~Mat7~guntime~08:05:03.25~0", ""},    {"ST0000708:05:03.2500000000000000000", ""},
        {"ST0000700:00:00.0000000000000000000", "Mat7"},
    };
    for (auto& c : cases) {
        std::string text = c.line;
        ChipLineContext context{nullptr, 0, nullptr, &c.location, nullptr, nullptr};
        ChipRead read;
        EXPECT_EQ(parseChipLine(text, context, read).kind, ChipLineKind::Dropped) << c.line;
    }
    // One entry per case, in order. Hex 2F is 47 hundredths, hence 8:05:03.47, and an empty
    // location is entered as Start. Mat7 becomes Finish through the mapping, whether it comes from
    // the caller or from inside the line. The ST lines put the time first; an all-zero time leaves
    // blanks of the same width and keeps Mat7 unmapped.
    EXPECT_EQ(qvtest::readFile(race.path("guntime.ini")),
              "Start, 8:05:03.47\n"
              "Finish, 8:05:03.25\n"
              "7,Finish, 8:05:03.25\n"
              " 8:05:03.25,Start\n"
              "           ,Mat7\n");
}

TEST(ChipFormats, LongMappingFileIsAskedAboutNotEmptied) {
    TimingRace race(1);
    race.addEvent("Finish");
    std::string longText;
    // Makes 1130 characters: 10 lines of 18 and 50 of 19. That is well over the 600 allowed for
    // the question below, so the question can only show the beginning of the file.
    for (int i = 0; i < 60; ++i) longText += "Location" + std::to_string(i) + "=Finish\r\n";
    qvtest::writeFile(race.path("events_mapping.ini"), longText);
    ui::HeadlessUi& headless = ui::HeadlessUi::instance();
    // The file is loaded at once; the question waits for its answer without holding anybody.
    ASSERT_NE(eventsMapping(), nullptr);
    // The last line of the file is looked up while the question is still open, which shows that
    // the whole file was loaded and not just the part quoted in the question.
    EXPECT_EQ(eventsMapping()->get("Location59").value_or(""), "Finish");
    ASSERT_NE(eventsMappingQuestion(), nullptr);
    auto questions = headless.questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].question.text.starts_with("Location0=Finish"));
    EXPECT_NE(questions[0].question.text.find("Do you want to use this event's mapping file?"), std::string::npos);
    EXPECT_LT(questions[0].question.text.size(), 600u);
    ASSERT_TRUE(headless.answerOpenQuestion({ui::BoxAnswer::Yes, -1}));
    EXPECT_EQ(eventsMappingQuestion(), nullptr);
    EXPECT_EQ(qvtest::readFile(race.path("events_mapping.ini")), longText);

    // No: the file and the mapping are emptied.
    resetEventsMapping();
    // The reset above makes the next eventsMapping() call load the file and ask again. With the
    // answer queued first, both the mapping and the file are already empty when that call returns.
    headless.scriptLaterAnswer({ui::BoxAnswer::No, -1});
    ASSERT_NE(eventsMapping(), nullptr);
    EXPECT_FALSE(eventsMapping()->get("Location59"));
    EXPECT_EQ(qvtest::readFile(race.path("events_mapping.ini")), "");
}

TEST(ChipFormats, TokensAndSemicolonSplit) {
    // Collects tokens until next() returns nothing, copying each into a string of its own.
    auto all = [](std::string_view text, std::string_view separator) {
        std::vector<std::string> out;
        Tokens t(text, separator);
        while (auto token = t.next()) out.emplace_back(*token);
        return out;
    };
    // A trailing separator yields a final empty token, but an empty text yields none at all. A
    // separator of several characters is matched as a whole, so splitting on quote, comma, quote
    // leaves the outermost quotes on the first and last tokens.
    EXPECT_EQ(all("a,b,", ","), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(all("abc", ","), (std::vector<std::string>{"abc"}));
    EXPECT_TRUE(all("", ",").empty());
    EXPECT_EQ(all("\"a\",\"b\"", "\",\""), (std::vector<std::string>{"\"a", "b\""}));
    // The result is the offset of the chip: "Finish;" takes 0 to 6, so the chip starts at 7.
    EXPECT_EQ(splitSemicolonChipRead("Finish;ABC1234;12:34:56.78;x"), std::optional<size_t>(7));
    // Both lines are 28 characters long, but here the chip has eight characters and the time one
    // fewer, so the semicolon between them is out of place and the line is refused.
    EXPECT_EQ(splitSemicolonChipRead("Finish;ABC12345;12:34:56.7;x"), std::nullopt);
    // Two characters after the last semicolon are one too many, even with a chip and time of the
    // right length.
    EXPECT_EQ(splitSemicolonChipRead("F;ABC1234;12:34:56.78;xy"), std::nullopt);
}

}  // namespace

// Instant prints from templates of the race folder: the text of a template, where the text of
// a "DESTINATION APPEND" goes, the mail's addresses, and the names and paths a template may
// not use.

#include "support/session_fixture_helpers.h"

#include "core/settings.h"
#include "core/time_formats.h"
#include "core/ui_host.h"
#include "racedb/instant_print.h"

#include <gtest/gtest.h>

namespace {

using qvtest::SessionRace;

// A template line: the keyword in columns 1 to 19, the value from column 21.
std::string line(const std::string& keyword, const std::string& value = "") {
    std::string out = keyword;
    out.resize(20, ' ');
    return out + value + "\r\n";
}

std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const auto& box : ui::HeadlessUi::instance().boxes()) out.push_back(box.text);
    return out;
}

class InstantPrint : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race.open());
    }
    SessionRace race;
};

TEST_F(InstantPrint, ATemplateWritesTheEntrantsLines) {
    // Record 2 finished second in 5K in 190050 hundredths.
    race.write("INSTPRNT", "HEADER\r\nCertificate\r\n.\r\n" + line("FIELD", "Name") + line("MESSAGE", "ran") +
                               line("EVENT", "5K") + line("LINE FEED", "0") + line("PLACE") + line("PACE", "5") +
                               line("PRINTER CONTROL", "27 64") + line("FIELD", "Sex") + line("FONT NAME", "Arial") +
                               line("DESTINATION", "clipboard"));
    const InstantPrintResult result = runInstantPrint(race.db(), "INSTPRNT", 2, 2);
    ASSERT_TRUE(result.ran);
    const std::string expected =
        "Certificate\n"
        "MARY JONES          "
        " ran"
        " " +
        format_time(190050, 0) +
        " \r\n"
        "    2"
        " " +
        format_time(190050 / 5, 1) +
        " "
        "\x1b@"
        "F"
        " "
        "\n";
    EXPECT_EQ(result.text, expected);
    EXPECT_EQ(result.fontName, Settings.defaultFont) << "FONT NAME after a field has no effect";
    EXPECT_TRUE(result.toClipboard());
    EXPECT_FALSE(result.sendsMail());
}

TEST_F(InstantPrint, TheRestAfterDestinationAppendGoesToThatFileOfTheRaceFolder) {
    race.write("INSTPRNT.A",
               line("MESSAGE", "before") + line("DESTINATION APPEND", "log.txt") + line("MESSAGE", "after"));
    race.write("log.txt", "old\n");
    const InstantPrintResult result = runInstantPrint(race.db(), "INSTPRNT.A", 0, 1);
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.text, "before ");
    EXPECT_EQ(race.file("log.txt"), "old\nafter\n");
}

TEST_F(InstantPrint, NamesAndPathsOutsideTheRaceFolderAreRefused) {
    struct Case {
        const char* name;
        const char* templateName;
        std::string templateText;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"a template in a parent folder", "../INSTPRNT", line("MESSAGE", "x"), {}},
        {"a template path", "sub/INSTPRNT", line("MESSAGE", "x"), {}},
        {"an append file above the race folder",
         "INSTPRNT",
         line("DESTINATION APPEND", "../outside.txt"),
         {"Problem opening file"}},
        {"an append file by absolute path",
         "INSTPRNT",
         line("DESTINATION APPEND", "/tmp/outside.txt"),
         {"Problem opening file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        // The named template exists, also where a path would lead.
        race.write("INSTPRNT", c.templateText);
        qvtest::writeFile(race.dir().sentinel() / "INSTPRNT", c.templateText);
        std::filesystem::create_directories(race.dir() / "sub");
        race.write("sub/INSTPRNT", c.templateText);
        EXPECT_FALSE(runInstantPrint(race.db(), c.templateName, 0, 1).ran);
        EXPECT_EQ(boxTexts(), c.shown);
    }
    EXPECT_FALSE(std::filesystem::exists(race.dir().path().parent_path() / "outside.txt"));
}

TEST_F(InstantPrint, MailAddressesComeFromSingleAddressFieldsAndTheTemplatesPasswordIsIgnored) {
    race.write("INSTPRNT", line("EMAIL FROM", "timer@example.org") + line("EMAIL SERVER", "localhost") +
                               line("EMAIL PASSWORD", "secret") + line("EMAIL TO", "Name") + line("LINE FEED") +
                               line("EMAIL TO", "Chip") + line("LINE FEED") + line("EMAIL CC TO", "a@b.c") +
                               line("EMAIL BCC TO", "x@y.z, w@v.u"));
    const InstantPrintResult result = runInstantPrint(race.db(), "INSTPRNT", 0, 2);
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.mail.to, (std::vector<std::string>{"CHIP0102"})) << "a name with blanks is no single address";
    EXPECT_EQ(result.mail.cc, (std::vector<std::string>{"a@b.c"}));
    EXPECT_TRUE(result.mail.bcc.empty());
    EXPECT_EQ(result.mail.from, "timer@example.org");
    EXPECT_TRUE(result.sendsMail());
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{"Not an e-mail address: MARY JONES", "Not an e-mail address: x@y.z, w@v.u"}));
}

}  // namespace

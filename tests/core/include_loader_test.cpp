// Reading update-rule files with their includes, and %variables% in texts.

#include "core/dictionary.h"
#include "core/include_loader.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/text_variables.h"
#include "core/ui_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using qvtest::TempDir;
using qvtest::writeFile;

// Walks the list through borrowed pointers from head to the null next, copying each text, so the
// result stays valid after the builder is gone. An empty list gives an empty vector.
std::vector<std::string> ruleTexts(const LineListBuilder& lines) {
    std::vector<std::string> out;
    for (const LineList* l = lines.head.get(); l; l = l->next.get()) out.push_back(l->text);
    return out;
}

std::vector<std::string> ruleBoxTexts() {
    std::vector<std::string> out;
    for (const auto& box : ui::HeadlessUi::instance().boxes()) out.push_back(box.text);
    return out;
}

class TextLoading : public ::testing::Test {
protected:
    // Message boxes and unresolved names gather in state shared by the whole process. Both are
    // emptied before each test, or a count of warnings would include those of an earlier one.
    void SetUp() override {
        LoadSettings();
        raceFolder = dir.folder();
        ui::HeadlessUi::instance().reset();
        clearUnresolvedVariables();
    }
    void TearDown() override {
        raceFolder.clear();
        setCustomVariables(nullptr);
    }
    void file(const std::string& name, const std::string& text) { writeFile(dir / name, text); }

    TempDir dir;
};

TEST_F(TextLoading, VariablesInALine) {
    Settings.dateFormat = 1;
    auto variables = std::make_shared<Dictionary>();
    variables->add("City", "Boston");
    std::tm day{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 6 mean July 2024.
    day.tm_year = 124;
    day.tm_mon = 6;
    day.tm_mday = 4;
    day.tm_hour = 13;
    day.tm_min = 5;
    day.tm_sec = 9;
    struct Case {
        const char* text;
        std::string expanded;
    };
    // Names match in any case. An unknown name between percent signs expands to nothing, so
    // "%nothing%x" leaves "x", whereas "%not  a name% x" loses just its first percent sign.
    // Trailing blanks are cut.
    const Case cases[] = {
        {"%date%", "07/04/24"},
        {"%DATE%", "07/04/24"},
        {"%long date%", "July 4, 2024"},
        {"%ISO Date%", "2024-07-04"},
        {"%time% %iso time%", "13:05:09 130509"},
        {"%race path%", raceFolder},
        {"In %city% today", "In Boston today"},
        {"100%%", "100%%"},
        {"lone %", "lone %"},
        {"%1 and %a%", "%1 and %a%"},
        {"%nothing%x", "x"},
        {"%not  a name% x", "not  a name% x"},
        {"no variables   ", "no variables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expandVariables(c.text, variables.get(), day), c.expanded);
    }
    // Only membership is checked, so other names noted by the rows above do not matter.
    std::vector<std::string> unresolved = unresolvedVariables();
    EXPECT_NE(std::find(unresolved.begin(), unresolved.end(), "nothing"), unresolved.end());
}

TEST_F(TextLoading, RulesFilesKeepEveryLineAndFollowIncludes) {
    // Keys are padded to 20 characters before the value. The lines of more.ini take the place of
    // its .include line, the missing gone.ini costs one warning but not the load, and %city% is
    // still unexpanded after loading. Only a missing top file makes the load return false.
    file("RACE.INI",
         "* kept\r\n[CONTROL]\r\n.include            more.ini\r\n.include            gone.ini\r\n%city%              "
         "Boston\r\n");
    file("more.ini", "RACE NAME           Spring\r\n");
    LineListBuilder lines;
    EXPECT_TRUE(loadTextWithIncludes(lines, raceFolder + "RACE.INI"));
    EXPECT_EQ(ruleTexts(lines), (std::vector<std::string>{"* kept", "[CONTROL]", "RACE NAME           Spring",
                                                      "%city%              Boston"}));
    EXPECT_EQ(ruleBoxTexts(), (std::vector<std::string>{"Warning! Cannot find file " + raceFolder + "gone.ini"}));

    LineListBuilder none;
    EXPECT_FALSE(loadTextWithIncludes(none, raceFolder + "NONE.INI"));
}

TEST_F(TextLoading, RulesFileOnTheIncludeStackIsNotIncludedAgain) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> lines;
        size_t warnings;
    };
    const std::string inc = ".include            ";
    // In the second case RACE.INI gives A and opens other.ini, which gives C. Both ways of writing
    // race.ini are then refused with a single warning, D follows, and B comes once other.ini has
    // ended. In the third case common.ini has already ended when it is named again, so C appears
    // twice without a warning.
    const Case cases[] = {
        {"includes itself twice",
         {{"RACE.INI", "A\r\n" + inc + "RACE.INI\r\n" + inc + "RACE.INI\r\nB\r\n"}},
         {"A", "B"},
         1},
        {"through another file, named in other case",
         {{"RACE.INI", "A\r\n" + inc + "other.ini\r\nB\r\n"},
          {"other.ini", "C\r\n" + inc + "race.ini\r\n" + inc + "RACE.INI\r\nD\r\n"}},
         {"A", "C", "D", "B"},
         1},
        {"one file included twice side by side",
         {{"RACE.INI", "A\r\n" + inc + "common.ini\r\n" + inc + "common.ini\r\n"}, {"common.ini", "C\r\n"}},
         {"A", "C", "C"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes pile up across loads, so they are cleared to make the count belong to this
        // case alone.
        ui::HeadlessUi::instance().reset();
        for (const auto& [name, text] : c.files) file(name, text);
        LineListBuilder lines;
        EXPECT_TRUE(loadTextWithIncludes(lines, raceFolder + "RACE.INI"));
        EXPECT_EQ(ruleTexts(lines), c.lines);
        EXPECT_EQ(ruleBoxTexts().size(), c.warnings);
        for (const std::string& text : ruleBoxTexts()) EXPECT_NE(text.find("includes itself"), std::string::npos) << text;
        // The files go again so that a later case cannot find an include left behind by this one.
        for (const auto& [name, text] : c.files) std::filesystem::remove(dir / name);
    }
}

}  // namespace

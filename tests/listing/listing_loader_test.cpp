// Loading listing files: command arguments, variables and arguments in lines, comments,
// variants of a missing listing, ".include" and ".prompt" lines, locally and for a client
// workstation.

#include "core/dictionary.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/text_variables.h"
#include "core/ui_host.h"
#include "listing/listing_loader.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace {

using qvtest::TempDir;
using qvtest::writeFile;

// A workstation that takes what is sent and answers from a queue. An empty queue gives nullopt, so
// a test must script an answer for each question it wants answered.
class ScriptedLoaderClient : public ListingClient {
public:
    bool sendText(std::string_view text) override {
        sent.emplace_back(text);
        return true;
    }
    std::optional<std::string> receive(size_t maxBytes) override {
        if (answers.empty()) return std::nullopt;
        std::string answer = answers.front().substr(0, maxBytes);
        answers.pop_front();
        return answer;
    }
    // Grants every path, so when a client is refused a file below, the refusal comes from the
    // loader's own rule.
    bool mayRead(const std::string&) override { return true; }
    std::vector<std::string> sent;
    std::deque<std::string> answers;
};

std::vector<std::string> loadedTexts(const LineListBuilder& lines) {
    std::vector<std::string> out;
    for (const LineList* l = lines.head.get(); l; l = l->next.get()) out.push_back(l->text);
    return out;
}

std::vector<std::string> shownBoxTexts() {
    std::vector<std::string> out;
    for (const auto& box : ui::HeadlessUi::instance().boxes()) out.push_back(box.text);
    return out;
}

class ListingLoader : public ::testing::Test {
protected:
    void SetUp() override {
        LoadSettings();
        raceFolder = dir.folder();
        // The shown boxes and the unresolved names belong to the process, not to the test, and
        // would carry over from the test before.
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

TEST_F(ListingLoader, CommandArguments) {
    // Entry 0 is the listing and the words after it count from 1. Quotes hold Age 40 together and
    // are dropped, and an argument that was not given reads as an empty text.
    ListingArguments args = splitListingCommand(raceFolder + "results.lst Women \"Age 40\" 5", false);
    EXPECT_EQ(args[0], raceFolder + "results.lst");
    EXPECT_EQ(args[1], "Women");
    EXPECT_EQ(args[2], "Age 40");
    EXPECT_EQ(args[3], "5");
    EXPECT_EQ(args[4], "");

    // Outside the race folder, blanks of the folder do not split.
    args = splitListingCommand("/other place/my lists/results.lst A", false);
    EXPECT_EQ(args[0], "/other place/my lists/results.lst");
    EXPECT_EQ(args[1], "A");

    // With true as the second argument, an @ in front of the file name sets the batch mark, and
    // the next plain listing takes it away again.
    splitListingCommand(raceFolder + "@batch.lst", true);
    EXPECT_TRUE(batchMark());
    splitListingCommand(raceFolder + "results.lst", true);
    EXPECT_FALSE(batchMark());
}

TEST_F(ListingLoader, UnresolvedVariablesAreThoseOfTheLatestListingAndStayFew) {
    file("first.lst", "TITLE               %nosuch%\r\n");
    file("second.lst", "TITLE               Results\r\n");
    LineListBuilder first;
    loadListingFile(first, raceFolder + "first.lst", true, nullptr);
    EXPECT_EQ(unresolvedVariables(), (std::vector<std::string>{"nosuch"}));
    LineListBuilder second;
    // The second load has to empty the list first, or nosuch would be reported for a listing that
    // does not hold it.
    loadListingFile(second, raceFolder + "second.lst", true, nullptr);
    EXPECT_TRUE(unresolvedVariables().empty());

    // Rules that expand texts record after record, with no prompt to empty the list.
    std::tm now{};
    // 100 different names take turns, 50 times each. The list must stay within 32 names with
    // missing0 in front, so neither repeats nor new names make it grow without end.
    for (int i = 0; i < 5000; ++i) expandVariables("%missing" + std::to_string(i % 100) + "%", nullptr, now);
    std::vector<std::string> names = unresolvedVariables();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "missing0");
    EXPECT_LE(names.size(), 32u);
}

TEST_F(ListingLoader, ArgumentsInALine) {
    ListingArguments args;
    args[1] = "Women";
    // A reference is one character long: the digits come first, then the small letters, from a for
    // 10 to z for 35. A capital letter is no reference, so %A stays, and %% becomes a single
    // percent sign.
    args[35] = "last";
    std::string line = "%1 %z 100%% %A";
    substituteArgs(line, args);
    EXPECT_EQ(line, "Women last 100% %A");

    // An argument holding a reference is not expanded again.
    args[1] = "%1%2";
    line = "x%1y";
    substituteArgs(line, args);
    // The text is gone through once. The inserted %1%2 stays as it is; expanding it again could go
    // on for ever, as the value of %1 holds %1 itself.
    EXPECT_EQ(line, "x%1%2y");
}

TEST_F(ListingLoader, CommentsArgumentsAndVariablesOfAListing) {
    file("results.lst",
         "* a comment\r\n*/ kept\r\nComment line\r\nCOMMENT too\r\nTITLE               %1 results\r\n"
         "DATE                %race path%\r\n");
    LineListBuilder lines;
    EXPECT_EQ(loadListingFile(lines, raceFolder + "results.lst Women", true, nullptr), ListingLoad::Added);
    // A star or the word comment, whatever its case, starts a comment, but a star followed by a
    // slash does not.
    EXPECT_EQ(loadedTexts(lines), (std::vector<std::string>{"*/ kept", "TITLE               Women results",
                                                      "DATE                " + raceFolder}));
    // Dropped comments still count: TITLE is the second line kept but the fifth of the file.
    EXPECT_EQ(lines.head->next->lineNumber, 5);

    file("empty.lst", "* nothing\r\ncomment\r\n");
    LineListBuilder none;
    EXPECT_EQ(loadListingFile(none, raceFolder + "empty.lst", true, nullptr), ListingLoad::Nothing);
    EXPECT_EQ(none.head, nullptr);
}

TEST_F(ListingLoader, MissingListing) {
    struct Case {
        const char* name;
        bool ok;
        ListingLoad result;
    };
    // OK and Cancel differ in the result, not in the box: OK skips the listing with Nothing,
    // Cancel ends the load with Cancelled.
    for (const Case& c : {Case{"OK", true, ListingLoad::Nothing}, Case{"Cancel", false, ListingLoad::Cancelled}}) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        ui::HeadlessUi::instance().scriptAnswer(c.ok ? ui::BoxAnswer::Ok : ui::BoxAnswer::Cancel);
        LineListBuilder lines;
        EXPECT_EQ(loadListingFile(lines, raceFolder + "missing.lst", true, nullptr), c.result);
        EXPECT_EQ(shownBoxTexts(), (std::vector<std::string>{"Warning! Cannot find file: missing.lst"}));
    }
    ScriptedLoaderClient client;
    client.answers.push_back("ok");
    LineListBuilder lines;
    ui::HeadlessUi::instance().reset();
    // For a client the warning goes over the link and its ok counts like the OK button; no box may
    // open on the server.
    EXPECT_EQ(loadListingFile(lines, raceFolder + "missing.lst", true, &client), ListingLoad::Nothing);
    EXPECT_EQ(client.sent, (std::vector<std::string>{"warn|Warning! Cannot find file: missing.lst"}));
    EXPECT_TRUE(shownBoxTexts().empty());
}

TEST_F(ListingLoader, AColourOrPriorityVariantOfAMissingListing) {
    file("results.2.lst", "TITLE               Two\r\n");
    // The name comes back without its folder. A variant has one more part before .lst, here 2, and
    // a name with another ending gets none.
    EXPECT_EQ(findLstVariant(raceFolder + "results.lst").value_or(""), "results.2.lst");
    EXPECT_FALSE(findLstVariant(raceFolder + "results.txt"));
    EXPECT_FALSE(findLstVariant(raceFolder + "other.lst"));
    LineListBuilder lines;
    EXPECT_EQ(loadListingFile(lines, raceFolder + "results.lst", true, nullptr), ListingLoad::Added);
    EXPECT_EQ(loadedTexts(lines), (std::vector<std::string>{"TITLE               Two"}));
}

TEST_F(ListingLoader, IncludesPassTheListingsArguments) {
    file("main.lst", "TITLE               Main\r\n.include            part.lst\r\nEND\r\n");
    file("part.lst", "SELECT              %1\r\n");
    LineListBuilder lines;
    // The included lines take the place of the .include line, and part.lst sees Women as its %1
    // although the .include line passes no argument.
    EXPECT_EQ(loadListingFile(lines, raceFolder + "main.lst Women", true, nullptr), ListingLoad::Added);
    EXPECT_EQ(loadedTexts(lines), (std::vector<std::string>{"TITLE               Main", "SELECT              Women", "END"}));
}

TEST_F(ListingLoader, AMissingIncludeIsShownAndTheLoadGoesOn) {
    file("main.lst", "A\r\n.include            gone.lst\r\nB\r\n");
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Ok);
    LineListBuilder lines;
    EXPECT_EQ(loadListingFile(lines, raceFolder + "main.lst", true, nullptr), ListingLoad::Added);
    EXPECT_EQ(loadedTexts(lines), (std::vector<std::string>{"A", "B"}));
    std::vector<std::string> shown = shownBoxTexts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "Cannot find .include section:\n  gone.lst \n,in file:\n " + raceFolder + "main.lst, line 2.");
}

TEST_F(ListingLoader, IncludesThatIncludeThemselvesStop) {
    file("loop.lst", "LINE\r\n.include            loop.lst\r\n");
    LineListBuilder lines;
    EXPECT_EQ(loadListingFile(lines, raceFolder + "loop.lst", true, nullptr), ListingLoad::Cancelled);
    // Each level adds its LINE before it includes itself again, so the lines counted are the
    // levels that were loaded.
    EXPECT_EQ(lines.count, kMaxIncludeDepth);
    EXPECT_FALSE(shownBoxTexts().empty());
}

TEST_F(ListingLoader, AListingThatIncludesItselfThroughItsArgumentsStopsSoon) {
    // Found by fuzzing: each level of this listing follows several includes that lead back to
    // it, which multiplied the loads level after level.
    file("main.lst", qvtest::readFile(std::string(QV_SOURCE_DIR) +
                                      "/fuzz/reproducers/listing_loader/includes_itself_through_its_arguments.lst"));
    file("part.lst", "");
    int opened = 0;
    ui::HeadlessUi::instance().reset();
    LineListBuilder lines;
    (void)loadListingFile(lines, raceFolder + "main.lst A \"B C\" 5", true, nullptr);
    for (const std::string& text : shownBoxTexts()) opened += text.starts_with("Cannot find .include section") ? 1 : 0;
    EXPECT_LE(opened, kMaxIncludes) << "every include followed is one box at most";
    EXPECT_LE(lines.count, 2 * kMaxIncludes);
}

TEST_F(ListingLoader, PromptsAskTheUser) {
    file("ask.lst", ".prompt             ?Which selection\r\nEND\r\n");
    // The typed text replaces the .prompt line as a whole statement, keyword included.
    ui::HeadlessUi::instance().scriptInput(std::string("SELECT              DIV = F4099"));
    LineListBuilder lines;
    loadListingFile(lines, raceFolder + "ask.lst", true, nullptr);
    EXPECT_EQ(loadedTexts(lines), (std::vector<std::string>{"SELECT              DIV = F4099", "END"}));
}

TEST_F(ListingLoader, AClientAnswersValuesOnly) {
    file("ask.lst", ".prompt             ?TITLE\r\n.prompt             ?Any line\r\nEND\r\n");
    ScriptedLoaderClient client;
    // TITLE is a keyword, so the answer becomes its value, cut at the line break before it could
    // add a statement of its own. The second question names no keyword; there a client's answer
    // would be a whole statement, so it is dropped and only END follows.
    client.answers = {"Spring 5K\r\nOUTPUT FILE", "OUTPUT FILE         /tmp/x"};
    LineListBuilder lines;
    loadListingFile(lines, raceFolder + "ask.lst", true, &client);
    EXPECT_EQ(client.sent, (std::vector<std::string>{"querystr|||.Prompt|?TITLE", "querystr|||.Prompt|?Any line"}));
    EXPECT_EQ(loadedTexts(lines), (std::vector<std::string>{"TITLE               Spring 5K", "END"}));
}

TEST_F(ListingLoader, AClientLoadsOnlyFilesOfTheRaceFolder) {
    TempDir outside;
    writeFile(outside / "secret.lst", "SECRET\r\n");
    file("main.lst", "A\r\n.include            ?Which file\r\nB\r\n");
    // The same outside file is named in two ways: by its full path, and by a step up out of the
    // race folder, which relies on both temporary folders having the same parent.
    for (const std::string& answer :
         {outside.folder() + "secret.lst", std::string("../") + outside.path().filename().string() + "/secret.lst"}) {
        SCOPED_TRACE(answer);
        ScriptedLoaderClient client;
        client.answers = {answer, "ok"};
        LineListBuilder lines;
        loadListingFile(lines, raceFolder + "main.lst", true, &client);
        EXPECT_EQ(loadedTexts(lines), (std::vector<std::string>{"A", "B"}));
        ASSERT_FALSE(client.sent.empty());
        EXPECT_EQ(client.sent[0], "querystr|||.include|?Which file");
    }
    // The same include asked locally loads the file.
    ui::HeadlessUi::instance().scriptInput(outside.folder() + "secret.lst");
    LineListBuilder local;
    loadListingFile(local, raceFolder + "main.lst", true, nullptr);
    EXPECT_EQ(loadedTexts(local), (std::vector<std::string>{"A", "SECRET", "B"}));

    // A client may not name such a file as the listing itself either; the refusal gives the same
    // result as a listing with no lines.
    ScriptedLoaderClient client;
    LineListBuilder direct;
    EXPECT_EQ(loadListingFile(direct, outside.folder() + "secret.lst", true, &client), ListingLoad::Nothing);
    EXPECT_EQ(direct.head, nullptr);
}

}  // namespace

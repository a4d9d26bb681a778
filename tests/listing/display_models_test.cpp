// The announcer's and the live-results board's models, fed by real listing runs over the
// listing race: look-ups and the history, the blocks of a runner, following an event as
// finishers are stored, the keypad, the board's lines, roll and reload cycle, paging, bib
// search and its cache of rendered lines.

#include "listing_race_helpers.h"

#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "listing/announcer_hand_offs.h"
#include "listing/announcer_keypad.h"
#include "listing/announcer_model.h"
#include "listing/live_board_model.h"
#include "listing/prt_ctl.h"
#include "racedb/results_store.h"
#include "support/install_key_file.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qvtest {
namespace {

// A host that builds the display models from the hand-offs, as the windows do.
class DisplayHost : public RecordingHost {
public:
    // Only a reference is kept, so the database must outlive the host.
    explicit DisplayHost(RecordEngine& db) : db_(db) {}
    // Called during the listing run. The model is built at once and kept here, so the test can use
    // it after the run without a window.
    bool openAnnouncer(const AnnouncerHandOff& handOff) override {
        announcer = std::make_unique<AnnouncerModel>(handOff, db_);
        return true;
    }
    bool openLiveResults(const LiveResultsHandOff& handOff) override {
        board = std::make_unique<LiveBoardModel>(handOff, db_);
        return true;
    }
    // Both stay null until a run asks for the matching display, which is how the helpers below
    // notice that nothing was opened.
    std::unique_ptr<AnnouncerModel> announcer;
    std::unique_ptr<LiveBoardModel> board;

private:
    RecordEngine& db_;
};

// Runs a listing made of the given statements and hands the model over to the caller. The model is
// moved out because the host ends with this function. If the listing opened no announcer the
// failure is recorded, but the run goes on and null is returned, so check the result before using
// it.
std::unique_ptr<AnnouncerModel> openAnnouncer(ListingRace& race, const std::string& statements) {
    DisplayHost host(race.db());
    race.runWith(host, "SHOW.lst", statements);
    EXPECT_TRUE(host.announcer) << "the listing opened no announcer";
    return std::move(host.announcer);
}

// The counterpart for the board, with the same rule: the result is null when no board was opened.
std::unique_ptr<LiveBoardModel> openBoard(ListingRace& race, const std::string& statements) {
    DisplayHost host(race.db());
    race.runWith(host, "SHOW.lst", statements);
    EXPECT_TRUE(host.board) << "the listing opened no board";
    return std::move(host.board);
}

// Writes each item as [line|length|message], with an r behind the length when it is
// right-justified. A place 3 in a field of 6 with a blank as message reads "[3|6r| ]".
std::string itemsText(const AnnouncerBlock& block) {
    std::string text;
    for (const AnnouncerItem& item : block.items)
        text += "[" + item.line + "|" + std::to_string(item.length) + (item.rightJustify ? "r" : "") + "|" +
                item.message + "]";
    return text;
}

// A finisher stored in an event as a timing device stores it: the record, then its time.
void storeFinisher(const std::string& event, int record, int time) {
    LocalEventResults* e = eventList->findByName(event);
    // A fatal assertion needs a function returning void, and it leaves only this helper; the
    // calling test continues.
    ASSERT_NE(e, nullptr);
    e->setFin(record);
    e->setTime(time);
}

TEST(AnnouncerModel, LooksUpNumbersAndKeepsTheNewestAnnouncements) {
    ListingRace race;
    // RECORDS PER PAGE sets how many announcements the history can hold, here three.
    auto model = openAnnouncer(race, line("ANNOUNCE") + line("RECORDS PER PAGE", "3") + line("FIELD", "Name"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->capacity(), 3);
    struct Case {
        const char* entry;
        // The record number of the runner found, or one of the codes for an empty or unknown
        // entry.
        int expected;
    };
    const Case cases[] = {
        {"101", 1},       // a bib
        {"  104   ", 4},  // blanks around it
        {"", kAnnounceEmpty},
        {"999", kAnnounceNotFound},
        {"1010000000000000000000000000000000000000", kAnnounceNotFound},  // longer than any field
    };
    for (const Case& c : cases) EXPECT_EQ(model->lookUp(c.entry), c.expected) << "entry '" << c.entry << "'";
    // The five look-ups give 1, 4, empty, not found, not found. With room for three, 1 and 4 have
    // dropped out. Failed look-ups take up a place in the history as well.
    EXPECT_EQ(model->history(), (std::deque<int>{kAnnounceEmpty, kAnnounceNotFound, kAnnounceNotFound}))
        << "three kept, oldest dropped";

    auto many = openAnnouncer(race, line("ANNOUNCE") + line("RECORDS PER PAGE", "60") + line("FIELD", "Name"));
    // Sixty are asked for, but the capacity stops at the fixed maximum.
    EXPECT_EQ(many->capacity(), kAnnouncerMaxBlocks);
}

TEST(AnnouncerModel, BlocksShowTheRunnersFieldsPlacesAndTimes) {
    ListingRace race;
    struct Case {
        const char* name;
        std::string statements;
        int record;
        // The expected items in the notation of itemsText.
        std::string items;
        // The block as one text: each item's line followed by its message, without padding to the
        // item's length. The first case joins the empty item, the name and a blank, "3" and a
        // blank, and "  19:13" and a blank.
        std::string text;
    };
    const Case cases[] = {
        // The listing's first column (no field, no event) gives an empty item.
        {"name, place and time in 5K", line("FIELD", "Name") + line("EVENT", "5K") + line("PLACE"), 5,
         "[|0|][CLARK TOM|10| ][3|6r| ][  19:13|7r| ]", "CLARK TOM 3   19:13 "},
        {"fixed columns right-justify the bib", line("ANNOUNCE", "n") + line("FIELD", "Bib") + line("FIELD", "Name"), 1,
         "[|0|][  101|5r| ][SMITH JOHN          |20| ]", "  101 SMITH JOHN           "},
        {"labelled values are never right-justified", line("ANNOUNCE", "header") + line("FIELD", "Bib"), 1,
         "[|0|][\nBib:   101|12| ]", "\nBib:   101 "},
        {"division rank of total",
         line("FIELD", "Name") + line("EVENT", "5K") + line("DIVISION PLACE", "Div") + line("DIVISION TOTAL"), 6,
         "[|0|][DAVIS EVE|10| ][   2/2   |8r| ][  26:00|7r| ]", "DAVIS EVE    2/2      26:00 "},
        {"no read in the event: the message only",
         line("FIELD", "Name") + line("EVENT", "10K") + line("MESSAGE", "gone"), 5, "[|0|][CLARK TOM|10| ][|0| gone ]",
         "CLARK TOM  gone "},
    };
    for (const Case& c : cases) {
        std::string statements = c.statements;
        // Cases that test a form of ANNOUNCE bring their own statement; the others get the plain
        // one in front.
        if (statements.find("ANNOUNCE") == std::string::npos) statements = line("ANNOUNCE") + statements;
        auto model = openAnnouncer(race, statements);
        ASSERT_TRUE(model) << c.name;
        // Builds the block for a record directly, with no look-up and no entry in the history.
        AnnouncerBlock block = model->prepare(c.record);
        EXPECT_EQ(itemsText(block), c.items) << c.name;
        EXPECT_EQ(block.text, c.text) << c.name;
    }
}

TEST(AnnouncerModel, FollowsAnEventOneFinisherPerCheckAndRebuildsBlocksOnlyWhenResultsChange) {
    ListingRace race;
    auto model = openAnnouncer(race, line("ANNOUNCE EVENT", "10K") + line("ANNOUNCE UPDATE SEC", "2") +
                                         line("FIELD", "Name") + line("EVENT", "10K"));
    ASSERT_TRUE(model);
    ASSERT_NE(model->followedEvent(), nullptr);
    // With an update interval of 2, only every second tick looks at the event. These two ticks
    // make up the first check, which must pass over the finishers the race already has.
    EXPECT_FALSE(model->followTick());
    EXPECT_FALSE(model->followTick()) << "finishers already there are not announced";
    // Both finishers arrive before the next check, so the model has to remember the second one for
    // later.
    storeFinisher("10K", 3, 250000);
    storeFinisher("10K", 4, 251000);
    EXPECT_FALSE(model->followTick()) << "the first of two ticks";
    EXPECT_TRUE(model->followTick());
    EXPECT_EQ(model->history(), (std::deque<int>{3}));
    // This tick only waits, and the next one announces record 4. In all, the two finishers take
    // four ticks.
    model->followTick();
    EXPECT_TRUE(model->followTick());
    EXPECT_EQ(model->history(), (std::deque<int>{3, 4})) << "one per check, in finishing order";

    // Blocks come from the cache until a results store changes.
    model->refreshIfChanged();
    int built = model->blocksBuilt();
    // Four requests follow but only two builds: records 3 and 4 are built once each, the second
    // request for 3 comes from the cache, and so does the one for 4 after a refresh that found
    // nothing new.
    model->block(3);
    model->block(4);
    model->block(3);
    EXPECT_TRUE(!model->refreshIfChanged());
    model->block(4);
    EXPECT_EQ(model->blocksBuilt(), built + 2);
    // The listing follows and shows 10K, yet a change in 5K also makes the blocks stale, so record
    // 3 is built a third time.
    storeFinisher("5K", 3, 160000);
    EXPECT_TRUE(model->refreshIfChanged());
    model->block(3);
    EXPECT_EQ(model->blocksBuilt(), built + 3);
    // A finisher replaced in place keeps every count: the blocks are built again all the same.
    LocalEventResults* fiveK = eventList->findByName("5K");
    const int places = fiveK->getN_bibs();
    // Writes record 4 over the last place instead of adding a row. Comparing the number of
    // finishers would miss this change.
    ASSERT_EQ(fiveK->setFin(places, 4), kResultsOk);
    EXPECT_EQ(fiveK->getN_bibs(), places);
    EXPECT_TRUE(model->refreshIfChanged()) << "a finisher replaced in place";
    model->block(3);
    EXPECT_EQ(model->blocksBuilt(), built + 4);
    // The replacement has been noted once and must not be reported a second time.
    EXPECT_FALSE(model->refreshIfChanged());

    // With use-last only the newest of several new finishers is announced.
    auto last = openAnnouncer(race, line("ANNOUNCE EVENT", "10K") + line("ANNOUNCE USE LAST") + line("FIELD", "Name"));
    // This listing sets no update interval, and a single tick is enough for the check. Records 6
    // and 8 are both new; 8 is the later one, so 6 is skipped.
    storeFinisher("10K", 6, 260000);
    storeFinisher("10K", 8, 261000);
    EXPECT_TRUE(last->followTick());
    EXPECT_EQ(last->history(), (std::deque<int>{8}));
    model->followTick();
    model->followTick();
    LocalEventResults* tenK = eventList->findByName("10K");
    // Each call removes the last row. The count is read again every time because it falls with
    // each removal.
    tenK->deleteFin(tenK->getN_bibs());
    tenK->deleteFin(tenK->getN_bibs());
    tenK->deleteFin(tenK->getN_bibs());
    size_t before = last->history().size();
    // The event now has fewer finishers than at the last check, which must not be taken for news.
    EXPECT_FALSE(last->followTick()) << "removed finishers announce nothing";
    EXPECT_EQ(last->history().size(), before);
}

// A runner found goes to the label printer, each number of the SMS destination fields and
// the address of the EMAIL TO field; a number not found, empty fields or no text-message
// provider send nothing.
TEST(AnnouncerModel, AFoundRunnerGoesToTheLabelTextsAndMailTheListingAsks) {
    // Uses a race folder of its own, in which some runners have phone numbers and e-mail addresses
    // and others have none.
    ListingRace race("races/messages");
    // Stands in for the printer, the text messages and the mail. Everything goes into one list as
    // a line of text, so the order between the three kinds can be checked too.
    struct Outputs : ListingOutputs {
        std::vector<std::string> sent;
        void printLabel(const std::string& text, const PrtCtl& prt) override {
            sent.push_back("label " + text + "|" + prt.fontName);
        }
        std::optional<std::string> sendTexts(int record, const std::string& text,
                                             const std::vector<std::string>& numbers) override {
            // One entry for each number, so a call with an empty list of numbers leaves no trace.
            for (const std::string& n : numbers) sent.push_back("text " + std::to_string(record) + " " + n + " " + text);
            // An empty result leads to no message box: the cases that send expect none.
            return std::nullopt;
        }
        std::optional<std::string> sendMail(int record, const std::string& body, const std::string& address,
                                            const PrtCtl& prt) override {
            sent.push_back("mail " + std::to_string(record) + " " + address + " " + body + "|" + prt.emailServer);
            return std::nullopt;
        }
    } outputs;
    // Declared after outputs, so it is destroyed first and outputs is still alive at that moment.
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    std::vector<std::string>& sent = outputs.sent;
    // The statement groups are combined freely in the cases. The bib serves as a second text
    // number because it is filled even for a runner without a phone.
    const std::string label = line("DESTINATION", "label printer") + line("FONT NAME", "Courier");
    const std::string texts = line("SMS DESTINATION", "Phone") + line("SMS DESTINATION", "Bib");
    const std::string mail = line("EMAIL TO", "Email") + line("EMAIL SERVER", "mail.test");
    struct Case {
        const char* name;
        std::string statements;
        const char* entry;
        const char* provider;
        std::vector<std::string> sent;
        // The texts of the message boxes expected from the look-up, one for each number that could
        // not be sent.
        std::vector<std::string> boxes;
    };
    // Record 4 has neither phone nor e-mail address, so only its bib produces a text: an empty
    // field is skipped by itself and doesn't stop the others. An unknown bib sends nothing
    // although all three outputs are asked for.
    const Case cases[] = {
        {"a label", label, "101", "Twilio", {"label JOHN SMITH \n|Courier"}, {}},
        {"each number of the destination fields",
         texts,
         "102",
         "Twilio",
         {"text 2 775-555-0102 MARY JONES ", "text 2   102 MARY JONES "},
         {}},
        {"no provider: each number reported",
         texts,
         "102",
         "",
         {},
         {"Unknown or no SMS provider specified", "Unknown or no SMS provider specified"}},
        {"one e-mail", mail, "105", "", {"mail 5 tom@example.net TOM CLARK |mail.test"}, {}},
        {"empty fields send nothing", texts + mail, "104", "Twilio", {"text 4   104 BOB ADAMS "}, {}},
        {"all three in order",
         label + texts + mail,
         "101",
         "Twilio",
         {"label JOHN SMITH \n|Courier", "text 1 (775) 555-0101 JOHN SMITH ", "text 1   101 JOHN SMITH ",
          "mail 1 john.smith@example.com JOHN SMITH |mail.test"},
         {}},
        {"a number not found", label + texts + mail, "999", "Twilio", {}, {}},
    };
    // The settings are global, so the provider is kept here and put back after the loop.
    const std::string provider = Settings.smsProvider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = openAnnouncer(race, line("ANNOUNCE") + c.statements + line("FIELD", "Name"));
        ASSERT_TRUE(model);
        // Cleared after the listing has opened, so only what the look-up sends is compared.
        sent.clear();
        // The headless interface is a single shared instance and would still hold the boxes of the
        // case before.
        ui::HeadlessUi::instance().reset();
        // Set after the model was built. The case without a provider opens while the provider of
        // the case before is still set, so the look-up has to read the current setting.
        Settings.smsProvider = c.provider;
        model->lookUp(c.entry);
        // The whole list is compared, so the order counts: label first, then texts, then mail.
        EXPECT_EQ(sent, c.sent);
        std::vector<std::string> boxes;
        for (const auto& box : ui::HeadlessUi::instance().boxes()) boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes);
    }
    Settings.smsProvider = provider;
}

TEST(AnnouncerKeypad, DigitsDeleteEnterAndTheAccessCode) {
    struct Case {
        const char* keys;  // digits, 'D' for Del, 'E' for Enter
        const char* shown;
        // Whether the last Enter in the keys asked to close the window.
        bool closes;
        const char* number;  // what Enter passes on
    };
    // Only the exact code closes: "472913" does, while "4729130" has one digit more and is passed
    // on as a number. Enter without digits passes on nothing, and Del on an empty pad does
    // nothing.
    const Case cases[] = {
        {"123", "123_", false, ""},
        {"123D", "12_", false, ""},
        {"D", "_", false, ""},
        {"E", "_", false, ""},
        {"105E", "_", false, "105"},
        {"472913E", "_", true, ""},
        {"4729130E", "_", false, "4729130"},
    };
    for (const Case& c : cases) {
        // A new pad for each case, so no digits carry over.
        AnnouncerKeypad pad("472913");
        bool closes = false;
        std::string number;
        // Plays the keys one at a time, as the window would pass them on.
        for (const char* k = c.keys; *k; ++k) {
            if (*k == 'D') pad.erase();
            else if (*k == 'E') closes = pad.enter(number) == AnnouncerKeypad::Enter::Close;
            else pad.digit(*k - '0');
        }
        // The underscore follows the digits typed so far. After Enter it stands alone, whether the
        // entry was a number or the code.
        EXPECT_EQ(pad.shown(), c.shown) << c.keys;
        EXPECT_EQ(closes, c.closes) << c.keys;
        EXPECT_EQ(number, c.number) << c.keys;
    }
}

TEST(AnnouncerKeypad, TheCodeIsTheSettingElseTheKeyFileElseNone) {
    struct Case {
        const char* name;
        // Without a value the source is missing altogether, which differs from a source that holds
        // an empty code.
        std::optional<std::string> setting, keyFile;
        std::string code;
    };
    // The setting is asked first and the key file second. A code of 16 digits in the key file is
    // refused as a whole, not shortened, so the keypad then has no code at all.
    const Case cases[] = {
        {"key file only", std::nullopt, "Keypad access code=5550123", "5550123"},
        {"the setting wins", "8675309", "Keypad access code=5550123", "8675309"},
        {"neither", std::nullopt, std::nullopt, ""},
        {"other keys only", std::nullopt, "Xact application token=4411", ""},
        {"key file code too long", std::nullopt, "Keypad access code=" + std::string(16, '7'), ""},
    };
    qvtest::KeptInstallKeyFile keyFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the setting of the case before; otherwise 8675309 would still win in the cases
        // that expect the key file or no code.
        deleteRegValue("Keypad access code");
        if (c.setting) writeRegString("Keypad access code", *c.setting);
        keyFile.set(c.keyFile);
        // Loaded only after both sources are in place, so the code asked for next belongs to this
        // case.
        LoadSettings();
        EXPECT_EQ(keypadAccessCode(), c.code);
        // Without a code every number, the old fixed one too, goes to the announcer.
        AnnouncerKeypad pad(keypadAccessCode());
        EXPECT_EQ(pad.hasCode(), !c.code.empty());
        std::string number;
        for (char d : std::string("472913")) pad.digit(d - '0');
        // None of the codes in the table is 472913, so these digits must be looked up in every
        // case, with or without a code.
        EXPECT_EQ(pad.enter(number), AnnouncerKeypad::Enter::LookUp);
        EXPECT_EQ(number, "472913");
        if (c.code.empty()) continue;
        // The Enter above emptied the pad, so the code is typed from the start. A digit left over
        // would turn it into an ordinary number.
        for (char d : c.code) pad.digit(d - '0');
        EXPECT_EQ(pad.enter(number), AnnouncerKeypad::Enter::Close);
    }
    // Takes the setting away and loads again, so later tests don't start with a code from this
    // table.
    deleteRegValue("Keypad access code");
    LoadSettings();
}

// Scroll speed 0 switches the roll off, and the delay of 5 seconds sets the pause between reloads.
// The columns are bib, name, the time in 5K and the pace over 3.1 miles.
const std::string kBoard = line("LIVE RESULTS") + line("SCROLL SPEED", "0") + line("SCROLL DELAY", "5") +
                           line("FIELD", "Bib") + line("FIELD", "Name") + line("EVENT", "5K") + line("PACE", "3.1");

TEST(LiveBoardModel, LinesMatchTheFinishersInFinishOrder) {
    ListingRace race;
    auto board = openBoard(race, kBoard);
    ASSERT_TRUE(board);
    // The argument is the number of visible rows. Ten rows have room for all seven lines.
    board->settle(10);
    // Bib 5, blank, Name 20, blank, time 7, blank, pace 6: the text starts with a blank.
    const char* expected[] = {
        "   102 JONES MARY             18:06  5:50", "   101 SMITH JOHN             18:40  6:01",
        "   105 CLARK TOM              19:13  6:11", "   101 SMITH JOHN             18:40  6:01",
        "   108 FOX AMY                20:02  6:27", "   104 ADAMS BOB              22:15  7:10",
        "   106 DAVIS EVE              26:00  8:23",
    };
    // Seven lines for six different bibs: 101 was stored twice in the event and gets a line for
    // each finish. The test stops here on a wrong count, since the expected texts have exactly
    // seven entries.
    ASSERT_EQ(board->lineCount(), 7);
    // Lines are asked for by number from 1, so line n belongs to expected[n - 1].
    for (int n = 1; n <= 7; ++n) {
        const BoardLine* l = board->line(n);
        ASSERT_NE(l, nullptr);
        // A copy, so that trailing blanks can be cut off without touching the model's line.
        std::string text = l->text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(text, expected[n - 1]) << "line " << n;
    }
    // Past the last line the model gives null, not an empty line.
    EXPECT_EQ(board->line(8), nullptr);
    std::vector<BoardHeading> heads = board->headings();
    ASSERT_GE(heads.size(), 3u);
    EXPECT_EQ(heads[0].text, " Place");
    // Counted from 0: the leading blank is column 0, the bib takes 1 to 5, a blank is at 6, and
    // the name starts at 7.
    EXPECT_EQ(heads[1].column, 7);

    struct Word {
        int language;
        const char* word;
    };
    // French has no word of its own and gets the same as the default.
    for (const Word& w : {Word{LANGUAGE_SPANISH, "Puesto"}, Word{LANGUAGE_PORTUGUESE, "Coloc"},
                          Word{LANGUAGE_JAPANESE, " \x8f\x87\x88\xca"}, Word{LANGUAGE_FRENCH, " Place"}})
        EXPECT_EQ(LiveBoardModel::placeWord(w.language), w.word);
}

// A runner whose place waits for a time (his bib typed, a read past it) is not boarded until
// his time comes: no line without a time, and none ahead of the finishers after a sort.
TEST(LiveBoardModel, ARunnerWhoWaitsForHisTimeIsNotBoarded) {
    ListingRace race;
    auto board = openBoard(race, kBoard);
    ASSERT_TRUE(board);
    board->tick();  // the first tick draws; each later one reloads
    board->settle(10);
    ASSERT_EQ(board->lineCount(), 7);
    LocalEventResults* e = eventList->findByName("5K");
    ASSERT_NE(e, nullptr);
    // Record 3 goes on the row after the last finisher, without a time.
    ASSERT_EQ(e->setFin(3), kResultsOk);  // typed on the end row
    // Record 7 is read after the waiting row and brings its own time, so a finished runner now
    // stands behind one who has none.
    ASSERT_EQ(e->storeRead(ResultsStore::ReadKind::Finish, 7, 170000), ResultsStore::ReadStore::Ok);
    // Makes sure the read did not give its time to the waiting row; only then does the rest test
    // what it should.
    ASSERT_EQ(e->getTime(e->findFin(3)), 0);
    // The first round leaves the rows in the order they were stored. The second sorts them, which
    // could bring a time of 0 ahead of all finishers.
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted by time" : "as read");
        if (sorted) {
            ASSERT_EQ(e->sortByTime(), kResultsOk);
        }
        board->tick();
        board->settle(10);
        // Seven finishers and the new read make 8. A ninth line would be the waiting runner.
        ASSERT_EQ(board->lineCount(), 8) << "the waiting runner was boarded";
        // Bib 103 belongs to the waiting record 3. The blanks around it match the bib column at
        // the start of a line, so the digits can't match inside another column.
        for (int n = 1; n <= 8; ++n) EXPECT_EQ(board->line(n)->text.find("   103 "), std::string::npos) << n;
    }
}

TEST(LiveBoardModel, ReloadsPagesAndFindsBibsReRenderingOnlyChangedLines) {
    ListingRace race;
    auto board = openBoard(race, kBoard);
    ASSERT_TRUE(board);
    LiveBoardModel::Tick first = board->tick();
    EXPECT_TRUE(first.draw);
    // Only the first tick comes back this soon; the later ones wait for the scroll delay.
    EXPECT_EQ(first.nextMs, 100);
    board->settle(4);
    // The highlighted line is counted from 0, so 6 is the last of the seven lines.
    EXPECT_EQ(board->currentLine(), 6) << "the newest finisher is highlighted";
    EXPECT_EQ(board->topLine(), 3);
    EXPECT_EQ(board->cursorRow(), 3);
    // topLine counts from 0 and line() from 1, hence the + 1. Asking for a line is what renders
    // it, so the loop does the work of a window that paints its rows.
    for (int n = board->topLine() + 1; n <= board->topLine() + 4; ++n) board->line(n);
    EXPECT_EQ(board->linesRendered(), 4);

    // Without a scroll speed every tick reloads, after the scroll delay.
    LiveBoardModel::Tick tick = board->tick();
    EXPECT_TRUE(tick.draw);
    EXPECT_EQ(tick.nextMs, 5000);
    board->settle(4);
    for (int n = board->topLine() + 1; n <= board->topLine() + 4; ++n) board->line(n);
    EXPECT_EQ(board->linesRendered(), 4) << "unchanged lines come from the cache";

    // A new finisher of 5K appears as line 8 at the next reload; only it is rendered.
    storeFinisher("5K", 3, 160000);
    board->tick();
    board->settle(4);
    EXPECT_EQ(board->lineCount(), 8);
    for (int n = board->topLine() + 1; n <= board->topLine() + 4; ++n) board->line(n);
    EXPECT_EQ(board->linesRendered(), 5);

    struct Move {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*act)(LiveBoardModel&);
        int line;
    };
    // The moves build on each other, so their order matters. A page is 0.9 of 4 rows, cut to 3
    // lines: PageDown goes from 1 to 4, and PageUp from 7 back to 4. Up on the first line stays at
    // 0.
    const Move moves[] = {
        {"Ctrl+Home", [](LiveBoardModel& b) { b.home(); }, 0},
        {"Up on line 1", [](LiveBoardModel& b) { b.up(); }, 0},
        {"Down", [](LiveBoardModel& b) { b.down(); }, 1},
        {"PageDown (0.9 of 4 rows)", [](LiveBoardModel& b) { b.pageDown(); }, 4},
        {"Ctrl+End", [](LiveBoardModel& b) { b.end(); }, 7},
        {"PageUp", [](LiveBoardModel& b) { b.pageUp(); }, 4},
    };
    for (const Move& m : moves) {
        m.act(*board);
        // Fits the view to the new line; the checks below then require the highlight to lie within
        // the four visible rows.
        board->settle(4);
        EXPECT_EQ(board->currentLine(), m.line) << m.name;
        EXPECT_GE(board->cursorRow(), 0) << m.name;
        EXPECT_LT(board->cursorRow(), 4) << m.name;
    }
    board->home();
    board->settle(4);
    EXPECT_FALSE(board->wheel(1)) << "the wheel above line 1 draws nothing";

    struct Search {
        const char* entry;
        bool found;
        // What the search leaves in the entry field: empty after a hit, the message after a miss.
        const char* left;
        // Counted from 0 like currentLine; -1 means the position is not checked.
        int line;
    };
    // The entry "104Not found" is what results when a number is typed in front of the message left
    // by a miss. The message is dropped and 104 is found at index 5, the sixth line. An empty
    // entry counts as found and leaves no message.
    const Search searches[] = {
        {"105", true, "", 2},
        {"103", true, "", 7},             // the new finisher
        {"107", false, "Not found", -1},  // in the database, not on the board
        {"999", false, "Not found", -1},
        {"104Not found", true, "", 5},
        {"", true, "", -1},
    };
    for (const Search& s : searches) {
        // The search changes its argument, so it gets a copy.
        std::string entry = s.entry;
        EXPECT_EQ(board->search(entry), s.found) << s.entry;
        EXPECT_EQ(entry, s.left) << s.entry;
        if (s.line >= 0) {
            EXPECT_EQ(board->currentLine(), s.line) << s.entry;
        }
    }
}

TEST(LiveBoardModel, RollsThroughTheNewestFinishersWithAScrollSpeed) {
    ListingRace race;
    auto board = openBoard(race, line("LIVE RESULTS") + line("SCROLL SPEED", "2") + line("SCROLL SIZE", "3") +
                                     line("SCROLL DELAY", "4") + line("FIELD", "Name") + line("EVENT", "5K"));
    ASSERT_TRUE(board);
    // Two lines a second give 1000 / 2 = 500 ms for each line.
    EXPECT_EQ(board->msPerLine(), 500);
    board->tick();
    board->settle(5);
    // The second tick reloads and waits the scroll delay of 4 seconds. It draws nothing, unlike on
    // a board without scroll speed, where the reload is also drawn.
    LiveBoardModel::Tick reload = board->tick();
    EXPECT_FALSE(reload.draw) << "the roll starts with the next tick";
    EXPECT_EQ(reload.nextMs, 4000);
    std::vector<int> highlighted;
    // Four ticks cover the whole roll: 7 lines less the scroll size of 3 gives index 4 - 1 = 3 if
    // counted from 0, and the last line is index 6.
    for (int k = 0; k < 4; ++k) {
        LiveBoardModel::Tick t = board->tick();
        // A roll that ends early leaves the list short, and the comparison below then shows how
        // far it came.
        if (!t.draw) break;
        EXPECT_EQ(t.nextMs, 500);
        board->settle(5);
        highlighted.push_back(board->currentLine());
    }
    EXPECT_EQ(highlighted, (std::vector<int>{3, 4, 5, 6})) << "from line count - scroll size to the last line";
    // The tick after the last line starts the cycle again with the long delay instead of another
    // 500 ms step.
    EXPECT_EQ(board->tick().nextMs, 4000) << "then a pause and a reload";
}

}  // namespace
}  // namespace qvtest

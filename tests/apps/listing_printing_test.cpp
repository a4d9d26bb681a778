// Listings printed as QVServer wires them, with "Print to file" naming a PDF file so that no
// printer is needed: a proportional-font listing's results pages (grid columns, group
// headings, totals, date stamp and standards footnotes), pages that draw the same however
// often they are drawn, text output that stays text, and printer ports.

#include "apps/qvserver/server_listing_outputs.h"
#include "apps/qvserver/server_wiring.h"
#include "core/event_log.h"
#include "core/ui_host.h"
#include "listing/announcer_model.h"
#include "listing/listing_host.h"
#include "listing/run_listing_file.h"
#include "support/pdf_test_helpers.h"
#include "output/recording_canvas.h"
#include "output/results_printout.h"
#include "racedb/database_state.h"
#include "support/log_records.h"
#include "support/session_fixture_helpers.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string line(const std::string& keyword, const std::string& value = {}) {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

// The engine's listing outputs with the printouts.
struct PrintingOutputs : ServerListingOutputs {
    PrintingOutputs() : ServerListingOutputs({.printouts = true}) {}
};

// The listing tests' race open in the wired engine with the listings' printing, and a current
// folder of its own.
struct PrintingRace {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{"races/listing", "RACE"};
    std::string pdf = (work / "printed.pdf").string();
    std::optional<qvtest::ScopedSetting> toFile;
    PrintingOutputs printing;

    PrintingRace() {
        fs::copy_file(qvtest::fixturePath("races/listing/usatf.txt"), work / "usatf.txt");
        wireServerEngine();
        listingOutputsSlot().install(&printing);
        ui::HeadlessUi::instance().reset();
        toFile.emplace("Print to file", pdf);
    }
    ~PrintingRace() {
        race.close();
        listingOutputsSlot().install(nullptr);
    }
    bool run(const std::string& name, const std::string& listing) {
        race.write(name, listing);
        return runListingForOpenRace(name);
    }
};

// The results listing of the 5K: women and men in groups, ages totalled, standards marked
// (the standards table is read from the current folder).
std::string resultsListing() {
    return line("FONT NAME", "Arial") + line("ORIENTATION", "Landscape") + "HEADER\r\nSpring 5K Results\r\n.end\r\n" +
           line("EVENT", "5K") + line("USATF", "usatf.txt") + line("FIELD", "Name") + line("FIELD", "Age") +
           line("TOTAL") + line("BY", "Sex") + line("DATE") + line("RECORDS/PAGE", "4") + line("TO PAGE NUMBER", "0");
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The line holding the text, and where in it the text starts; -1 when none does.
std::pair<std::string, int> find(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines) {
        size_t at = l.find(text);
        if (at != std::string::npos) return {l, static_cast<int>(at)};
    }
    return {"", -1};
}

// A word of a PDF page as pdftotext -bbox places it, in points from the top left.
struct Word {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

std::vector<Word> wordsOf(const std::string& pdf) {
    pdftest::PeerRun run = pdftest::runPeer({"pdftotext", "-bbox", pdf, "-"});
    std::vector<Word> words;
    int page = 0;
    for (const std::string& l : linesOf(run.output)) {
        if (l.find("<page ") != std::string::npos) ++page;
        Word w;
        w.page = page;
        char text[256] = "";
        if (std::sscanf(l.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &w.xMin,
                        &w.yMin, &w.xMax, &w.yMax, text) == 5) {
            w.text = text;
            words.push_back(w);
        }
    }
    return words;
}

const Word* wordAt(const std::vector<Word>& words, int page, const std::string& text) {
    for (const Word& w : words)
        if (w.page == page && w.text == text) return &w;
    return nullptr;
}

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%2d/%02d/%4d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return text;
}

TEST(ListingPrinting, AProportionalFontListingPrintsItsResultsPagesToPdf) {
    PrintingRace f;
    ASSERT_TRUE(f.race.open());
    ASSERT_TRUE(f.run("RESULTS.LST", resultsListing()));
    ASSERT_TRUE(fs::exists(f.pdf)) << "the results pages were printed into the file";
    fs::copy_file(f.pdf, "/tmp/results_look.pdf", fs::copy_options::overwrite_existing);

    pdftest::PeerRun info = pdftest::runPeer({"pdfinfo", f.pdf});
    EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("792 x 612 pts"), std::string::npos) << "landscape: " << info.output;

    pdftest::PeerRun layout = pdftest::runPeer({"pdftotext", "-layout", f.pdf, "-"});
    const std::string page1 = layout.output.substr(0, layout.output.find('\f'));
    const std::string page2 = layout.output.substr(layout.output.find('\f') + 1);
    const auto lines1 = linesOf(page1), lines2 = linesOf(page2);
    SCOPED_TRACE("page 1:\n" + page1 + "\npage 2:\n" + page2);
    const std::vector<Word> words = wordsOf(f.pdf);

    // Grid columns: names start where their heading starts, in both groups and on both pages;
    // right-aligned ages end where the total ends.
    const Word* heading = wordAt(words, 1, "Name");
    ASSERT_NE(heading, nullptr);
    for (auto [page, name] :
         {std::pair{1, "JONES"}, {1, "FOX"}, {1, "DAVIS"}, {1, "SMITH"}, {2, "CLARK"}, {2, "ADAMS"}}) {
        const Word* w = wordAt(words, page, name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_NEAR(w->xMin, heading->xMin, 0.5) << name;
    }
    const Word* total = wordAt(words, 2, "235");
    ASSERT_NE(total, nullptr) << "the total of all six ages";
    for (auto [page, age] : {std::pair{1, "33"}, {1, "44"}, {2, "54"}, {2, "41"}}) {
        const Word* w = wordAt(words, page, age);
        ASSERT_NE(w, nullptr) << age;
        EXPECT_NEAR(w->xMax, total->xMax, 0.5) << age;
        if (page == 2) {
            EXPECT_LT(w->yMin, total->yMin) << "the totals line comes after the rows";
        }
    }
    // Group headings and counts.
    EXPECT_GE(find(lines1, "Sex = F").second, 0);
    EXPECT_GE(find(lines1, "Number listed: 3").second, 0);
    EXPECT_GE(find(lines1, "Sex = M").second, 0);
    EXPECT_LT(find(lines2, "Sex = M").second, 0) << "page 2 goes on in the same group";
    EXPECT_GE(find(lines2, "Number listed: 2").second, 0);
    // Date stamp and footnotes.
    EXPECT_GE(find(lines1, today()).second, 0) << today();
    EXPECT_GE(find(lines1, "# Under USATF OPEN guideline").second, 0);
    EXPECT_GE(find(lines1, "* Under USATF Age-Group guideline").second, 0);
    EXPECT_GE(find(lines2, "* Under USATF Age-Group guideline").second, 0);
    EXPECT_LT(find(lines2, "# Under USATF OPEN guideline").second, 0) << "no open mark on page 2";
    EXPECT_GE(find(lines1, "Spring 5K Results").second, 0);
    EXPECT_GE(find(lines2, "Page 2").second, 0);
}

// The run's results pages as the printout keeps them, caught at the hook.
struct CaughtPages {
    std::optional<ResultsListing> listing;
    PrintLayout layout;
};

CaughtPages catchPages(PrintingRace& f, const std::string& listing) {
    // The program's printing, with the results pages caught instead of drawn.
    struct Outputs : PrintingOutputs {
        CaughtPages caught;
        void resultsPages(const ListingResultsPages& run) override {
            caught.listing = resultsListingOf(run);
            caught.layout = printLayoutOf(run.prt);
        }
    } outputs;
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    f.run("RESULTS.LST", listing);
    return std::move(outputs.caught);
}

TEST(ListingPrinting, APageDrawsTheSameHoweverOftenAndInWhateverOrder) {
    PrintingRace f;
    ASSERT_TRUE(f.race.open());
    CaughtPages caught = catchPages(f, resultsListing() + line("COUNT"));
    ASSERT_TRUE(caught.listing);
    caught.listing->stampTime = 1700000000;
    PSPrintout printout(*caught.listing, caught.layout);
    ASSERT_EQ(printout.pageCount(), 2);
    auto draw = [&](int page, PrintView view = {}) {
        RecordingCanvas canvas(600, true);
        printout.printPage(canvas, page, view);
        return canvas.operations();
    };
    draw(1);  // fits the font
    const auto last = draw(2);
    EXPECT_EQ(draw(1), draw(1));
    draw(2, {3, 4, 2});  // zoomed and scrolled
    EXPECT_EQ(draw(2), last) << "totals, counts and records listed are worked out anew for each drawing";
    bool totalDrawn = false;
    for (const std::string& op : last) totalDrawn = totalDrawn || op.find("\"235\"") != std::string::npos;
    EXPECT_TRUE(totalDrawn);
    EXPECT_EQ(printout.fittings(), 1) << "the font is fitted once per device";
}

// One drawing operation of a recording canvas, with the width the canvas measures for a text.
struct Drawn {
    std::string kind, text;
    int x = 0, y = 0, width = 0;
};

std::vector<Drawn> drawnOps(const std::vector<std::string>& operations) {
    std::vector<Drawn> out;
    int average = 0;
    for (const std::string& op : operations) {
        Drawn d;
        char text[256] = "";
        int height = 0, weight = 0;
        if (std::sscanf(op.c_str(), "font \"%*[^\"]\" %d %d", &height, &weight) == 2) {
            average = recordingFontMetrics(PrintFont{"Arial", height, weight}).averageWidth;
        } else if (std::sscanf(op.c_str(), "text %d %d \"%255[^\"]", &d.x, &d.y, text) == 3) {
            d.kind = "text";
            d.text = text;
            d.width = average * static_cast<int>(d.text.size());
            out.push_back(d);
        } else if (std::sscanf(op.c_str(), "bar %d %d %d", &d.x, &d.y, &d.width) == 3) {
            d.kind = "bar";
            out.push_back(d);
        }
    }
    return out;
}

// Every row's time ends where the underline of its heading ends and every name starts under
// its heading, whatever columns stand before them.
TEST(ListingPrinting, EveryRowOfAResultsPageLinesUpUnderItsHeadings) {
    struct Case {
        const char* name;
        const char* statements;
    };
    static const Case kCases[] = {
        {"place numbers", "PLACE\r\n"},
        {"overall place", "OVERALL PLACE\r\n"},
        {"overall place with the total", "OVERALL PLACE\r\nOVERALL TOTAL\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PrintingRace f;
        ASSERT_TRUE(f.race.open());
        CaughtPages caught = catchPages(f, line("FONT NAME", "Arial") + c.statements + line("EVENT", "5K") +
                                               line("FIELD", "Name") + line("SELECT", "Sex") + line("=", "F"));
        ASSERT_TRUE(caught.listing);
        PSPrintout printout(*caught.listing, caught.layout);
        RecordingCanvas canvas(600);
        printout.printPage(canvas, 1, {});
        const std::vector<Drawn> ops = drawnOps(canvas.operations());
        auto heading = std::find_if(ops.begin(), ops.end(), [](const Drawn& d) { return d.text == "5k"; });
        auto name = std::find_if(ops.begin(), ops.end(), [](const Drawn& d) { return d.text == "Name"; });
        ASSERT_NE(heading, ops.end());
        ASSERT_NE(name, ops.end());
        auto bar = std::find_if(ops.begin(), ops.end(),
                                [&](const Drawn& d) { return d.kind == "bar" && d.x == heading->x; });
        ASSERT_NE(bar, ops.end()) << "no underline under the time heading";
        int times = 0, names = 0;
        for (const Drawn& d : ops) {
            if (d.kind != "text" || d.y <= bar->y) continue;
            if (d.text.find(':') != std::string::npos) {
                ++times;
                EXPECT_EQ(d.x + d.width, bar->x + bar->width) << "time \"" << d.text << "\" of the row at " << d.y;
            } else if (std::isupper(static_cast<unsigned char>(d.text[0]))) {
                ++names;
                EXPECT_EQ(d.x, name->x) << d.text;
            }
        }
        EXPECT_EQ(times, 3);
        EXPECT_EQ(names, 3);
    }
}

TEST(ListingPrinting, OutputToAFileStaysTextWhateverTheFont) {
    PrintingRace f;
    ASSERT_TRUE(f.race.open());
    struct Outputs : PrintingOutputs {
        bool drawn = false;
        void resultsPages(const ListingResultsPages&) override { drawn = true; }
    } outputs;
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    const bool& drawn = outputs.drawn;
    ASSERT_TRUE(f.run("TOFILE.LST", line("FONT NAME", "Arial") + line("DESTINATION", "~results.txt") +
                                        line("EVENT", "5K") + line("FIELD", "Name")));
    EXPECT_FALSE(drawn);
    EXPECT_NE(f.race.file("results.txt").find("JONES MARY"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.pdf)) << "nothing was printed";
}

TEST(ListingPrinting, AFixedPitchListingPrintsItsTextOutput) {
    PrintingRace f;
    ASSERT_TRUE(f.race.open());
    ASSERT_TRUE(f.run("TEXT.LST", line("FONT NAME", "Courier New") + line("EVENT", "5K") + line("FIELD", "Name")));
    ASSERT_TRUE(fs::exists(f.pdf));
    pdftest::PeerRun text = pdftest::runPeer({"pdftotext", "-layout", f.pdf, "-"});
    EXPECT_NE(text.output.find("JONES MARY"), std::string::npos) << text.output;
}

TEST(ListingPrinting, PrinterPortsSendToTheirSettingOrLeaveTheOutputInItsFile) {
    struct Case {
        const char* name;
        bool setUp;
        const char* box;  // the start of the box shown; empty: none
    };
    const Case cases[] = {
        {"a device file receives the output", true, ""},
        {"no setting: the output stays and the user is told", false, "No printer is set up for LPT1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintingRace f;
        ASSERT_TRUE(f.race.open());
        const std::string device = (f.work / "printer-device").string();
        std::optional<qvtest::ScopedSetting> port;
        if (c.setUp) port.emplace("Printer port LPT1", device);
        ASSERT_TRUE(f.run("PORT.LST", line("DESTINATION", "LPT1") + line("EVENT", "5K") + line("FIELD", "Name")));
        std::vector<ui::HeadlessUi::ShownBox> boxes;
        for (const auto& box : ui::HeadlessUi::instance().boxes())
            if (box.text.find("LPT1") != std::string::npos) boxes.push_back(box);
        if (*c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text.rfind(c.box, 0), 0u) << boxes[0].text;
            EXPECT_NE(qvtest::readFile(f.work / "LPT1").find("JONES MARY"), std::string::npos)
                << "the output stays in its file";
            EXPECT_FALSE(fs::exists(device));
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_NE(qvtest::readFile(device).find("JONES MARY"), std::string::npos);
        }
    }
}

// A listing with PDF output run by the wired program: its text output becomes a PDF file that
// qpdf and poppler read, named by OUTPUT TO, replacing the DESTINATION file, or for the
// browser the temporary PDF file, which the browser opens. Nothing goes to the printer.
TEST(ListingPrinting, APdfListingWritesItsPdfFile) {
    struct Case {
        const char* name;
        std::string statements;
        const char* pdf;  // the file made, in the current folder or, with ~, the race folder
        bool browser;
    };
    const Case cases[] = {
        {"OUTPUT TO names the PDF file", line("OUTPUT TO", "results.pdf"), "results.pdf", false},
        {"DESTINATION file replaced by its PDF", line("DESTINATION", "~results.pdf"), "~results.pdf", false},
        {"browser run opens the PDF file", line("OUTPUT FORMAT", "PDF"), "QVTMP$$$.pdf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintingRace f;
        struct Outputs : PrintingOutputs {
            std::vector<std::string> opened;
            bool toBrowser(const std::string& file) override {
                opened.push_back(file);
                return true;
            }
        } outputs;
        qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
        const std::vector<std::string>& opened = outputs.opened;
        ASSERT_TRUE(f.race.open());
        const std::string listing = c.statements + line("EVENT", "5K") + line("FIELD", "Name");
        if (c.browser) {
            f.race.write("PDF.LST", listing);
            RunListingFile runner(nullptr, dbState().mainDatabase, nullptr, "PDF.LST", false, false, true);
            runner.RunFile();
        } else {
            ASSERT_TRUE(f.run("PDF.LST", listing));
        }
        const std::string pdf = c.pdf[0] == '~' ? f.race.dir().folder() + (c.pdf + 1) : (f.work / c.pdf).string();
        ASSERT_TRUE(fs::exists(pdf));
        EXPECT_GE(pdftest::checkWithPeers(pdf), 1);
        std::string text;
        for (const std::string& page : pdftest::pageTexts(pdf)) text += page;
        EXPECT_NE(text.find("JONES MARY"), std::string::npos) << text;
        EXPECT_EQ(opened, c.browser ? std::vector<std::string>{c.pdf} : std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(f.pdf)) << "nothing was printed";
    }
}

// A listing whose output is PDF, run in the program as its start-up wires it, writes its PDF
// file. The wiring installs window parts, so it runs in a child process of its own.
TEST(ListingPrintingDeathTest, APdfListingInTheWiredProgramWritesItsPdfFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qvtest::TempDir work;
            qvtest::ScopedCurrentDir cwd{work.path()};
            qvtest::SessionRace race("races/listing", "RACE");
            wireServerProgram();
            if (!race.open()) std::_Exit(2);
            race.write("PDF.LST", line("OUTPUT TO", "results.pdf") + line("EVENT", "5K") + line("FIELD", "Name"));
            if (!runListingForOpenRace("PDF.LST")) std::_Exit(3);
            const std::string written = qvtest::readFile(work / "results.pdf");
            race.close();
            std::_Exit(written.rfind("%PDF", 0) == 0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without the PDF writer a PDF listing makes no PDF file, and the event log says where its
// output stayed.
TEST(ListingPrinting, WithoutThePdfWriterAPdfListingSaysWhereItsOutputStayed) {
    PrintingRace f;
    ASSERT_TRUE(f.race.open());
    // The program's printing without a PDF writer.
    struct Outputs : PrintingOutputs {
        std::optional<std::vector<std::string>> toPdf(const std::string&, const PrtCtl&) override {
            return std::nullopt;
        }
    } outputs;
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    Log::CreateInstance();
    ASSERT_TRUE(f.run("PDF.LST", line("OUTPUT TO", "results.pdf") + line("EVENT", "5K") + line("FIELD", "Name")));
    Log::DestroyInstance();
    EXPECT_FALSE(fs::exists(f.work / "results.pdf"));
    const fs::path log = f.work / ("Logs/" + Log::timeStamp("%F") + "_quoravel.log");
    ASSERT_TRUE(fs::exists(log));
    bool said = false;
    for (const std::string& l : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(log))))
        said =
            said || l.find("No PDF writer is installed: the listing output stays in QVTMP$$$.TXT") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace

namespace {

std::unique_ptr<AnnouncerModel>& openedAnnouncer() {
    static std::unique_ptr<AnnouncerModel> model;
    return model;
}

}  // namespace

// A listing with DESTINATION label printer: each runner the announcer looks up is printed on
// a label (into the PDF file).
TEST(ListingPrinting, TheAnnouncerPrintsALabelOfEachRunnerItFinds) {
    PrintingRace f;
    struct Windows : ListingWindows {
        bool openAnnouncer(const AnnouncerHandOff& handOff) override {
            openedAnnouncer() = std::make_unique<AnnouncerModel>(handOff, *dbState().mainDatabase);
            return true;
        }
    } windows;
    auto installed = std::make_unique<qvtest::ScopedInstall<ListingWindows>>(listingWindowsSlot(), windows);
    ASSERT_TRUE(f.race.open());
    ASSERT_TRUE(f.run("CALL.LST", line("ANNOUNCE") + line("DESTINATION", "label printer") + line("FIELD", "Name")));
    ASSERT_TRUE(openedAnnouncer()) << "the listing opened no announcer";
    fs::remove(f.pdf);
    openedAnnouncer()->lookUp("105");
    ASSERT_TRUE(fs::exists(f.pdf)) << "no label printed";
    pdftest::PeerRun words = pdftest::runPeer({"pdftotext", "-layout", f.pdf, "-"});
    EXPECT_EQ(words.exitCode, 0) << words.output;
    EXPECT_NE(words.output.find("CLARK TOM"), std::string::npos) << words.output;
    fs::remove(f.pdf);
    openedAnnouncer()->lookUp("999");
    EXPECT_FALSE(fs::exists(f.pdf)) << "a number not found prints nothing";
    openedAnnouncer().reset();
    installed.reset();
}

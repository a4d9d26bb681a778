/*
 * Checks how text files are read, written, listed and turned into pages, and how line lists are
 * built, saved and freed. The line readers get their bytes through a temporary stream; the other
 * groups mostly put exact bytes into a fresh temporary folder, call a function and compare what it
 * returns or leaves on disk. State shared across tests is the headless UI, reset before its
 * message boxes are counted, and raceFolder, cleared again after use.
 */
#include "core/line_list.h"
#include "core/line_reader.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "core/ui_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Reader = bool (*)(std::string&, size_t, FILE*);

// Every line a reader returns until it says the file has ended.
std::vector<std::string> readAllLines(const std::string& bytes, size_t size, Reader reader) {
    // The temporary file is opened in binary update mode, so CR, LF and end mark bytes reach the
    // reader unchanged, and it is deleted on closing.
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Switching a stream from writing to reading needs a reposition; this one also puts the reader
    // back at the first byte.
    std::rewind(f);
    std::vector<std::string> lines;
    // The limit of 100 lines in the loop stops a reader that never reports the end of the file;
    // the longest case expects four.
    std::string line;
    while (reader(line, size, f) && lines.size() < 100) lines.push_back(line);
    std::fclose(f);
    return lines;
}

// Walks the list without taking ownership. A null head gives an empty vector, which differs from a
// list holding one empty line.
std::vector<std::string> texts(const LineList* head) {
    std::vector<std::string> out;
    for (; head; head = head->next.get()) out.push_back(head->text);
    return out;
}

using Lines = std::vector<std::string>;

// The size counts the terminator, as with fgets: size 4 yields pieces of three characters, so
// "abcdefg" comes as "abc", "def", "g". A line of exactly three must not leave an empty piece
// behind when its line end is read.
TEST(LineReader, LinesEndsAndPieces) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t size;
        Reader reader;
        Lines want;
    } cases[] = {
        {"CR LF and a closing end mark", "abc\r\n\x1A", 512, readLine, {"abc"}},
        {"last line without a line end", "a\nb", 512, readLine, {"a", "b"}},
        {"empty lines are lines", "a\n\n\nb\n", 512, readLine, {"a", "", "", "b"}},
        {"end mark ending the last line", "abc\x1A", 512, readLine, {"abc"}},
        {"empty file", "", 512, readLine, {}},
        {"a longer line comes in pieces", "abcdefg\r\nh", 4, readLine, {"abc", "def", "g", "h"}},
        {"a line that fills the piece exactly", "abc\r\ndef\n", 4, readLine, {"abc", "def"}},
        {"quoted line break stays in the text",
         "1,\"two\r\nlines\",3\r\nnext\r\n",
         512,
         readCsvLine,
         {"1,\"two\nlines\",3", "next"}},
        {"plain reader splits a quoted field", "1,\"two\r\nlines\",3\r\n", 512, readLine, {"1,\"two", "lines\",3"}},
        {"quotes close again", "\"a\"\nb\n", 512, readCsvLine, {"\"a\"", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(readAllLines(c.bytes, c.size, c.reader), c.want) << c.name;
}

// Name and folder may carry trailing blanks, and the name matches without regard to case. The two
// loaders cut long lines at different lengths: 300 characters become 299 and 1 in readFileLines,
// but 271 and 29 in loadLineList.
TEST(LineList, ReadingFilesIntoLists) {
    qvtest::TempDir dir;
    std::string longLine(300, 'x');
    qvtest::writeFile(dir / "Form.frm", "one  \r\ntwo\r\n" + longLine + "\r\n");
    qvtest::writeFile(dir / "empty.txt", "");

    // Starts at a value no call should leave, so a count that was never set would show.
    int count = -1;
    LineListPtr lines = readFileLines("form.FRM  ", dir.folder() + "  ", count);
    EXPECT_EQ(texts(lines.get()), (Lines{"one  ", "two", std::string(299, 'x'), "x"}));
    EXPECT_EQ(count, 4);
    lines = readFileLines("Form.frm", dir.path().string(), count);  // folder without its '/'
    EXPECT_EQ(count, 4);
    lines = readFileLines((dir / "Form.frm").string(), "", count);
    EXPECT_EQ(count, 4);

    // An empty file gives one node with empty text but a count of 0, while a missing file gives no
    // list at all. Callers can tell the two apart by the pointer, not by the count.
    lines = readFileLines("empty.txt", dir.folder(), count);
    ASSERT_TRUE(lines);
    EXPECT_EQ(texts(lines.get()), Lines{""});
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(readFileLines("missing.txt", dir.folder(), count));
    EXPECT_EQ(count, 0);

    // loadLineList makes no such distinction: empty and missing files both give a null list.
    LineListPtr loaded = loadLineList((dir / "Form.frm").string());
    EXPECT_EQ(texts(loaded.get()), (Lines{"one  ", "two", std::string(271, 'x'), std::string(29, 'x')}));
    EXPECT_FALSE(loadLineList((dir / "empty.txt").string()));
    EXPECT_FALSE(loadLineList((dir / "missing.txt").string()));
}

// Appending a null text returns 1 and leaves the list as it was; a successful append returns 0.
TEST(LineList, AppendAndFreeLongLists) {
    LineListPtr head;
    EXPECT_EQ(appendLine(head, nullptr), 1);
    EXPECT_FALSE(head);
    EXPECT_EQ(appendLine(head, "a"), 0);
    EXPECT_EQ(appendLine(head, "bc"), 0);
    EXPECT_EQ(texts(head.get()), (Lines{"a", "bc"}));
    EXPECT_EQ(head->next->length(), 2u);
    head.reset();
    EXPECT_FALSE(head);

    // A list as long as a big chip file is freed without deep recursion.
    LineList* tail = nullptr;
    // Keeping the tail makes each append a constant step. A plain chain of owning pointers would
    // nest one destructor call per node, a million deep here, and could exhaust the stack.
    for (int i = 0; i < 1000000; ++i) {
        auto node = std::make_unique<LineList>("chip");
        // The raw pointer is taken before the move, because node is empty afterwards.
        LineList* added = node.get();
        (tail ? tail->next : head) = std::move(node);
        tail = added;
    }
    head.reset();
    EXPECT_FALSE(head);
}

// Saving strips trailing blanks but keeps the indent, so a line of blanks becomes an empty line.
// The end mark follows the last line end directly. The nodes themselves are changed too, so a
// caller that needs the original blanks must copy them first.
TEST(LineList, SaveTrimsLinesAndEndsWithOneEndMark) {
    qvtest::TempDir dir;
    LineListPtr head;
    appendLine(head, "form   ");
    appendLine(head, "  indented ");
    appendLine(head, "   ");
    EXPECT_EQ(saveLineList(head.get(), "Race.FFF ", dir.folder()), 0);
    EXPECT_EQ(qvtest::readFile(dir / "Race.FFF"), "form\n  indented\n\n\x1A");
    EXPECT_EQ(texts(head.get()), (Lines{"form", "  indented", ""})) << "texts are trimmed in place";
    // A folder that does not exist gives 1 instead of 0.
    EXPECT_EQ(saveLineList(head.get(), "Race.FFF", (dir / "missing").string()), 1);
}

// Unlike saveLineList, this writer keeps trailing blanks and adds no end mark. It reports failure
// through a message box.
TEST(LineList, WriteLineListWritesLinesOrSaysItCannot) {
    qvtest::TempDir dir;
    auto& ui = ui::HeadlessUi::instance();
    // The UI instance is shared by the whole program, so boxes left by an earlier test would spoil
    // the counts below.
    ui.reset();
    LineListPtr head;
    appendLine(head, "a ");
    appendLine(head, "b");
    writeLineList(head.get(), (dir / "list.txt").string());
    EXPECT_EQ(qvtest::readFile(dir / "list.txt"), "a \nb\n");
    EXPECT_TRUE(ui.boxes().empty());

    std::string bad = (dir / "missing" / "list.txt").string();
    writeLineList(head.get(), bad);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, "Problem creating file:\n" + bad + "\nPress any key");
    EXPECT_FALSE(fs::exists(bad));
}

TEST(TextFiles, WholeFilesAndLineSets) {
    qvtest::TempDir dir;
    // The explicit length keeps the NUL and what follows it; without it the string would end after
    // "ab".
    std::string binary("ab\0cd", 5);
    qvtest::writeFile(dir / "Race.bin", binary);
    qvtest::writeFile(dir / "empty", "");
    EXPECT_EQ(readWholeFile((dir / "race.BIN").string()), binary);
    // An empty file reads as no value, just like a missing one.
    EXPECT_EQ(readWholeFile((dir / "empty").string()), std::nullopt);
    EXPECT_EQ(readWholeFile((dir / "missing").string()), std::nullopt);
    // This reader ends its text at the first NUL, so three of the five bytes are not returned.
    EXPECT_EQ(readFileToString((dir / "Race.bin").string()), "ab");
    EXPECT_EQ(readFileToString((dir / "missing").string()), "");

    // readRaceFile takes a bare name and looks in raceFolder, which is global and must be cleared
    // before other tests run.
    raceFolder = dir.folder();
    EXPECT_EQ(readRaceFile("Race.bin"), binary);
    raceFolder.clear();

    // Reading stops at the first empty line, so "after the gap" is left out, and the repeated
    // "pear" collapses into one entry. Writing follows the order of the set.
    qvtest::writeFile(dir / "set.txt", "pear\r\napple\r\npear\r\n\r\nafter the gap\r\n");
    EXPECT_EQ(readLineSet((dir / "set.txt").string()), (std::set<std::string>{"apple", "pear"}));
    EXPECT_TRUE(readLineSet((dir / "missing").string()).empty());
    EXPECT_TRUE(writeLineSet({"b", "a"}, (dir / "set.txt").string()));
    EXPECT_EQ(qvtest::readFile(dir / "set.txt"), "a\nb\n");
    EXPECT_FALSE(writeLineSet({"a"}, (dir / "missing" / "set.txt").string()));
}

TEST(TextFiles, SizeAndWriteTime) {
    qvtest::TempDir dir;
    auto path = dir / "Results.FN2";
    qvtest::writeFile(path, "12345");
    // 2020-01-01 00:00:00.5 UTC
    struct timespec times[2] = {{1577836800, 500000000}, {1577836800, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(getFileSize((dir / "results.fn2").string()), 5u);
    // The time counts 100-nanosecond steps since 1601. That is 11644473600 seconds before 1970, so
    // (1577836800 + 11644473600) * 10000000, plus 5000000 for the half second.
    EXPECT_EQ(getFileTime(path.string()), 132223104005000000ULL);
    EXPECT_EQ(getFileSize((dir / "missing").string()), 0u);
    EXPECT_EQ(getFileTime((dir / "missing").string()), 0u);
    EXPECT_EQ(getFileSize(dir.path().string()), 0u) << "a folder is no file";
}

// A folder exists when named without a closing separator, but the same folder with '/' or '\\' at
// the end does not. Names with '*' or '?' are refused even where a file would match.
TEST(TextFiles, ExistsRefusesPatternsAndTrailingSeparators) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir / "Run5K.frm", "x");
    fs::create_directory(dir / "Sub");
    struct Case {
        std::string path;
        bool want;
    } cases[] = {
        {"", false},
        {dir.folder(), false},
        {(dir / "Sub").string() + "\\", false},
        {(dir / "*.frm").string(), false},
        {(dir / "Run5K.fr?").string(), false},
        {(dir / "Run5K.frm").string(), true},
        {(dir / "RUN5k.FRM").string(), true},
        {(dir / "Sub").string(), true},
        {(dir / "missing").string(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(exists(c.path), c.want) << c.path;
    EXPECT_FALSE(exists(static_cast<const char*>(nullptr)));
}

// Results are bare names without the folder. The folder old.lst fits the pattern but is not
// listed, and the closing '*' lets awards.3.lst.bak in.
TEST(TextFiles, ListFilesMatchesWithoutCase) {
    qvtest::TempDir dir;
    for (const char* name : {"Results.lst", "Overall.12.Red.LST", "awards.3.lst.bak", "notes.txt"})
        qvtest::writeFile(dir / name, "");
    fs::create_directory(dir / "old.lst");
    std::vector<std::string> found = listFiles(dir.folder() + "*.LST*");
    // Compared as a set because the order of the listing is not part of the check.
    std::set<std::string> names(found.begin(), found.end());
    EXPECT_EQ(names, (std::set<std::string>{"Results.lst", "Overall.12.Red.LST", "awards.3.lst.bak"}));
    EXPECT_TRUE(listFiles(dir.folder() + "*.xyz").empty());
    EXPECT_TRUE(listFiles((dir / "missing").string() + "/*.lst").empty());
}

// Builds the expected page start. The script moves down 3 pixels every 100 milliseconds, and wrap
// is where the position starts over: with 100, a step from 99 gives 102 and lands at 2.
std::string scrollingHeader(int wrap) {
    return "<html>\n<SCRIPT language=\"JavaScript1.1\">\nscrollID=0;\nvPos=0;\nfunction onWard() {\n  vPos+=3;\n"
           "  window.scroll(0,vPos);\n  vPos%=" +
           std::to_string(wrap) +
           ";\n  scrollID=setTimeout(\"onWard()\",100);\n}\n</script>\n<body onLoad=\"if(window.scroll)onWard()\">\n"
           "<pre>\n";
}

// The file is replaced in place and its CR LF ends become LF. The second argument says whether the
// text is already HTML: false escapes '<', '>' and '&', true passes them through.
TEST(TextFiles, TextBecomesASelfScrollingPage) {
    qvtest::TempDir dir;
    auto path = dir / "results.htm";
    qvtest::writeFile(path, "1 Ann\r\n2 Bob\r\n");
    textToScrollingHtml(path.string(), false);
    EXPECT_EQ(qvtest::readFile(path), scrollingHeader(100) + "1 Ann\n2 Bob\n</pre>\n</html>\n");

    // Lines beyond 35 lengthen the scroll by 16 each: 40 lines give 5 * 16 + 100 = 180, while the
    // two-line page above stays at 100.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line\n";
    qvtest::writeFile(path, text);
    textToScrollingHtml(path.string(), false);
    EXPECT_EQ(qvtest::readFile(path), scrollingHeader((40 - 35) * 16 + 100) + text + "</pre>\n</html>\n");

    // A missing source must not leave a page with nothing but the header.
    textToScrollingHtml((dir / "missing.htm").string(), false);
    EXPECT_FALSE(fs::exists(dir / "missing.htm"));

    // A name is shown as text; an HTML listing's mark-up stays mark-up.
    qvtest::writeFile(path, "1 <b>BROWN</b> & Co\n");
    textToScrollingHtml(path.string(), false);
    EXPECT_EQ(qvtest::readFile(path), scrollingHeader(100) + "1 &lt;b&gt;BROWN&lt;/b&gt; &amp; Co\n</pre>\n</html>\n");
    qvtest::writeFile(path, "<td>1</td>\n");
    textToScrollingHtml(path.string(), true);
    EXPECT_EQ(qvtest::readFile(path), scrollingHeader(100) + "<td>1</td>\n</pre>\n</html>\n");
}

}  // namespace

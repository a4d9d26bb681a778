/*
 * Checks the splitting of one delimited line into a linked list of fields, with an optional status
 * column that drops the whole row, and the change of names and addresses into proper case. The
 * splitting tests flatten the list into a vector to compare it in one step.
 */
#include "core/delimited_line.h"
#include "core/proper_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

// Only walks the list; the nodes stay owned by the caller's pointer, which has to outlive the
// call. A null list, as from an empty line, gives no fields.
Fields fieldsOf(const LineList* list) {
    Fields out;
    for (; list; list = list->next.get()) out.push_back(list->text);
    return out;
}

TEST(DelimitedLine, Splitting) {
    struct Case {
        const char* name;
        std::string line;
        char separator;
        Fields want;
    } cases[] = {
        {"plain", "a,b,c", ',', {"a", "b", "c"}},
        {"leading blanks go, trailing stay", "  A ,b", ',', {"A ", "b"}},
        {"quotes group and double quotes stand for one", "\"x, \"\"y\"\"\",z", ',', {"x, \"y\"", "z"}},
        {"line breaks inside quotes are dropped", "\"two\r\nlines\",3", ',', {"twolines", "3"}},
        {"an empty last field counts at a line end", "A,B,\r\n", ',', {"A", "B", ""}},
        {"but not at the end of the text", "A,B,", ',', {"A", "B"}},
        {"nothing after the line end is read", "A\r\nB,C", ',', {"A"}},
        {"tab separator", "1\ttwo words\t3", '\t', {"1", "two words", "3"}},
        {"empty inner fields", "a,,b", ',', {"a", "", "b"}},
        {"empty line", "", ',', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fieldsOf(split_delimited_line(c.line, c.separator).get()), c.want);
    }
    // A field longer than the limit is cut, not refused, and the line still gives a list.
    std::string longField(1500, 'x');
    LineListPtr cut = split_delimited_line(longField, ',');
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text.size(), kMaxDelimitedFieldLength);
}

// Columns count from 0, so 2 is the third field. The comma inside the quotes of the first case
// does not shift the count.
TEST(DelimitedLine, StatusColumnDropsWithdrawnRows) {
    struct Case {
        const char* name;
        std::string line;
        bool dropped;
    } cases[] = {
        {"withdrawn in any case", "1,\"a,\"\"b\"\"\",withdrawn,x", true},
        {"as the last field without a line end", "1,2,Deferred", true},
        {"at a line end", "1,2,WITHDRAWN\r\n", true},
        {"other text", "1,2,ACTIVE", false},
        {"another column", "WITHDRAWN,2,3", false},
    };
    // The counter runs on over all cases, because the function adds to it and does not reset it.
    // An empty line gives null too, so only the counter tells a dropped row.
    int counter = 0;
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineListPtr fields = split_delimited_line(c.line, ',', 2, &counter);
        EXPECT_EQ(fields == nullptr, c.dropped);
        expected += c.dropped ? 1 : 0;
        EXPECT_EQ(counter, expected);
    }
    // Column -1 turns the status check off, and then no counter is needed.
    EXPECT_TRUE(split_delimited_line("1,2,withdrawn", ',', -1, nullptr));
}

// A word in capitals that begins with MAC gets a second capital, so MACHINE becomes MacHine, while
// Macdonald in mixed case is left alone.
TEST(ProperCase, NameRules) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"MARY O'BRIEN-MCDONALD", "Mary O'Brien-McDonald"},
        {"JOHN SMITH III", "John Smith III"},
        {"JOHN SMITH II", "John Smith II"},
        {"1234 NW 5TH ST", "1234 NW 5th St"},
        {"MACHINE", "MacHine"},
        {"Macdonald", "Macdonald"},
        {"MacDonald", "MacDonald"},
        {"rr 2 box 7", "RR 2 Box 7"},
        {"st. john (jr)", "St. John (Jr)"},
        {"J\xC9R\xD4ME PAUL", "J\xC9R\xD4ME PAUL"},  // stops at the first accented letter
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        proper_case(text);
        EXPECT_EQ(text, c.want);
        // The overload for C strings changes the buffer in place and returns it, so it needs a
        // fresh copy of the input.
        std::string buffer = c.in;
        EXPECT_STREQ(proper_case(buffer.data()), c.want);
    }
}

}  // namespace

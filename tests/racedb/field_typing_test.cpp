// Typing in the fields of the entry screen: character types, overwrite over a template, the
// case of a field, Backspace, the search text, and the walks between fields and the Alt-key
// macros on forms where they could run forever.

#include "racedb/alt_keys.h"
#include "racedb/data_entry.h"
#include "racedb/field_def.h"
#include "racedb/field_typing.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A form of data fields at the given rows and columns, linked in order.
class Form {
public:
    // Appends a field and links it both ways with the one before. The default kind 5 takes letters
    // and digits alike.
    FieldDef* add(int row, int col, int length, uint8_t kind = 5, std::string templateText = {}) {
        auto field = std::make_unique<FieldDef>();
        field->kind = kind;
        field->row = row;
        field->col = col;
        field->length = length;
        field->searchLength = length;
        // Gives 2, 4, 6 and so on. The number is never 0, which in the macro list stands for any
        // field.
        field->entryNumber = static_cast<int>(fields_.size()) * 2 + 2;
        field->templateText = std::move(templateText);
        // The plain pointer is taken before the move empties field. It stays valid when the vector
        // grows, because only the owning pointers move, not the objects.
        FieldDef* f = field.get();
        if (!fields_.empty()) {
            fields_.back()->next = f;
            f->prev = fields_.back().get();
        }
        fields_.push_back(std::move(field));
        return f;
    }

private:
    std::vector<std::unique_ptr<FieldDef>> fields_;
};

// Insert mode is one setting shared by all fields. The guard puts the old value back even when a
// check leaves the scope early, so no case hands its mode to the next.
struct InsertModeGuard {
    explicit InsertModeGuard(bool on) : old(fieldInsertMode()) { fieldInsertMode() = on; }
    ~InsertModeGuard() { fieldInsertMode() = old; }
    bool old;
};

TEST(FieldTyping, CharactersGoInAsTheFieldTakesThem) {
    struct Case {
        const char* name;
        uint8_t kind;
        int caseRule;
        const char* templ;
        bool insert;
        const char* text;
        int caret;
        char typed;
        bool accepted;
        // Null means that no message is expected. A message does not imply a refusal: an insert
        // into a full field is accepted and still informs.
        const char* message;
        const char* after;
        int caretAfter;
        bool moveToNext;
    };
    // The field is 8 wide. In the template case the caret stands at 2 on a slash, so the 9 goes to
    // position 3, over the 3, and the caret ends at 4. In the proper-case row the whole text is
    // recased, not just the typed letter: MARY O and B give Mary Ob.
    const Case cases[] = {
        {"a letter in a digits field is refused", 1, kCaseNone, "", false, "12", 2, 'A', false, "Digit only field",
         "12", 2, false},
        {"a slash is a digit character", 1, kCaseNone, "", false, "12", 2, '/', true, nullptr, "12/", 3, false},
        {"a digit in a letters field is refused", 4, kCaseNone, "", false, "AB", 2, '7', false, "Alpha only field",
         "AB", 2, false},
        {"an apostrophe is a letter character", 4, kCaseNone, "", false, "O", 1, '\'', true, nullptr, "O'", 2, false},
        {"overwrite replaces the character under the caret", 5, kCaseNone, "", false, "ABCD", 1, 'x', true, nullptr,
         "AxCD", 2, false},
        {"insert pushes the rest right", 5, kCaseNone, "", true, "ABCD", 1, 'x', true, nullptr, "AxBCD", 2, false},
        {"insert into a full field informs and keeps the text", 5, kCaseNone, "", true, "ABCDEFGH", 1, 'x', true,
         "No room for insert", "ABCDEFGH", 1, false},
        {"overwrite on a template literal writes at the next blank", 5, kCaseNone, "  /  /  ", false, "12/34/56", 2,
         '9', true, nullptr, "12/94/56", 4, false},
        {"the last position moves the focus on", 5, kCaseNone, "", false, "ABCDEFG", 7, 'H', true, nullptr, "ABCDEFGH",
         8, true},
        {"upper-case letters type", 2, kCaseNone, "", false, "", 0, 'm', true, nullptr, "M", 1, false},
        {"a lower-case field", 5, kCaseLower, "", false, "ab", 2, 'C', true, nullptr, "abc", 3, false},
        {"a proper-case field", 5, kCaseProper, "", false, "MARY O", 6, 'B', true, nullptr, "Mary Ob", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertModeGuard mode(c.insert);
        Form form;
        FieldDef* field = form.add(1, 10, 8, c.kind, c.templ);
        field->caseRule = c.caseRule;
        FieldText edit{c.text, c.caret};
        const TypedChar typed = typeChar(*field, edit, static_cast<unsigned char>(c.typed));
        EXPECT_EQ(typed.accepted, c.accepted);
        // EXPECT_STREQ treats null and an empty string as different, so both sides turn null into
        // an empty text first.
        EXPECT_STREQ(typed.message ? typed.message : "", c.message ? c.message : "");
        EXPECT_EQ(edit.text, c.after);
        EXPECT_EQ(edit.caret, c.caretAfter);
        EXPECT_EQ(typed.moveToNext, c.moveToNext);
    }
}

TEST(FieldTyping, BackspaceBlanksAndKeepsTheWidth) {
    Form form;
    FieldDef* field = form.add(1, 10, 5);
    // At caret 0 there is nothing to the left, so the character under the caret is blanked and the
    // caret stays.
    FieldText edit{"ABC", 0};
    backspaceChar(*field, edit);
    EXPECT_EQ(edit.text, " BC");
    EXPECT_EQ(edit.caret, 0);
    // At caret 2 the B before it becomes a blank and the caret moves to 1. The C does not shift
    // left, which keeps characters at their places in a template.
    edit = {"ABC", 2};
    backspaceChar(*field, edit);
    EXPECT_EQ(edit.text, "A C");
    EXPECT_EQ(edit.caret, 1);
    field->flags |= kFlagProtected;
    backspaceChar(*field, edit);
    EXPECT_EQ(edit.text, "A C") << "a protected field keeps its text";
}

TEST(FieldTyping, SearchText) {
    struct Case {
        const char* name;
        uint8_t kind;
        const char* text;
        int caret;
        const char* expected;
    };
    // A right-justified field ignores the caret: 12 is padded on the left to the 5 columns of the
    // field. With caret 0 a filled field still gives one letter, so the search text does not come
    // out empty.
    const Case cases[] = {
        {"up to the caret, upper case", 5, "smith", 3, "SMI"},
        {"caret at the start: the first letter only", 5, "smith", 0, "S"},
        {"a right-justified field: the whole field", 0x09, "12", 0, "   12"},
        {"a blank field: blanks of the search length", 5, "", 0, "     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form form;
        FieldDef* field = form.add(1, 10, 5, c.kind);
        EXPECT_EQ(fieldSearchText(*field, c.text, c.caret), c.expected);
    }
}

// Each walk has to come back to where it began when no other row exists; one that only looks for a
// different row would never return, and the test would hang.
TEST(FieldTyping, WalksBetweenRowsEndOnEveryForm) {
    // Three fields on one row: Enter, Up and Down stay on the form and end.
    Form oneRow;
    FieldDef* a = oneRow.add(2, 10, 5);
    oneRow.add(2, 20, 5);
    oneRow.add(2, 30, 5);
    EXPECT_EQ(fieldOnNextRow(a), a);
    EXPECT_EQ(fieldBelow(a, 0), a);
    EXPECT_EQ(fieldAbove(a, 0), a);

    // Two rows: Enter goes to the next row's first field; Down keeps the column; Down from the
    // last row wraps to the first.
    Form twoRows;
    FieldDef* r1a = twoRows.add(2, 10, 5);
    FieldDef* r1b = twoRows.add(2, 30, 5);
    FieldDef* r2a = twoRows.add(3, 10, 5);
    FieldDef* r2b = twoRows.add(3, 30, 5);
    // Enter ignores the column: from the second field of row 2 it goes to the first field of row
    // 3.
    EXPECT_EQ(fieldOnNextRow(r1b), r2a);
    // Offset 2 in r1b is column 32, which r2b covers with its columns 30 to 34.
    EXPECT_EQ(fieldBelow(r1b, 2), r2b);
    EXPECT_EQ(fieldBelow(r1a, 1), r2a);
    EXPECT_EQ(fieldBelow(r2a, 0), r1a);
    EXPECT_EQ(fieldAbove(r2b, 1), r1b);
}

TEST(FieldTyping, MacrosFillInputPositionsAndEnd) {
    Form form;
    FieldDef* date = form.add(2, 10, 8, 5, "  /  /  ");
    FieldDef* name = form.add(3, 10, 4);
    std::map<FieldDef*, std::string> texts{{date, "  /  /  "}, {name, ""}};
    // Supplies the current text of a field on request. The typed result comes back in the return
    // value, and the map itself is not updated.
    const auto textOf = [&texts](FieldDef* f) { return texts[f]; };
    // Past the template's literals and on into the next field.
    MacroTyping typed = typeMacro(date, 0, "120524AB", textOf);
    // The six digits fill positions 0, 1, 3, 4, 6 and 7 and step over the slashes at 2 and 5. The
    // date is then full, so A and B go into the name field, which keeps the focus.
    ASSERT_EQ(typed.texts.size(), 2u);
    EXPECT_EQ(typed.texts[0].second, "12/05/24");
    EXPECT_EQ(typed.texts[1].second, "AB");
    EXPECT_EQ(typed.focus, name);

    // Fields without any input position: the macro ends.
    Form literals;
    // Neither template has a blank, so no character of the macro finds a place and the typing must
    // stop after looking at both fields.
    FieldDef* x = literals.add(2, 10, 3, 5, "---");
    literals.add(3, 10, 3, 5, "===");
    std::map<FieldDef*, std::string> none;
    typed = typeMacro(x, 0, "ABCDEF", [&none](FieldDef* f) { return none[f]; });
    // Reaching this line is the real check, as an endless walk would not return.
    EXPECT_LE(typed.texts.size(), 2u);

    // The field's own macro before the one for any field.
    altKeyMacros() = {{0, 'A', "ANY"}, {name->entryNumber, 'A', "OWN"}};
    // The lower-case a finds the macro stored under A. The assertion comes first because the next
    // line uses the pointer.
    ASSERT_NE(findAltKeyMacro(*name, 'a'), nullptr);
    EXPECT_EQ(findAltKeyMacro(*name, 'a')->text, "OWN");
    // No macro carries the date field's number 2, so the one with number 0 is used.
    EXPECT_EQ(findAltKeyMacro(*date, 'A')->text, "ANY");
    EXPECT_EQ(findAltKeyMacro(*date, 'B'), nullptr);
    clearAltKeys();
}

}  // namespace

namespace {

// The blanks that pad a stored field are cut, and a text without an at sign gives no link at all.
TEST(FieldTyping, MailLinksCarryTheAddressPercentEncoded) {
    struct Case {
        const char* stored;
        const char* link;
    };
    // Letters, digits and the at sign, dot, hyphen and tilde stay as they are; the others become a
    // percent sign and two hex digits, such as %26 for the ampersand and %0D%0A for a line break.
    const Case cases[] = {
        {"ann@example.org     ", "mailto:ann@example.org"},
        {"a&b@x.org;rm -rf ~", "mailto:a%26b@x.org%3Brm%20-rf%20~"},
        {"\"x\"@y.org\r\nBcc: z@w.org", "mailto:%22x%22@y.org%0D%0ABcc%3A%20z@w.org"},
        {"no address here", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mailtoLink(c.stored), c.link) << c.stored;
}

}  // namespace

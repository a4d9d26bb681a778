// The text editor over files of the sample race, typed into as a person types: keyword
// completion and Tab in listing files, F9 on a file name, F10, and Save As (also cancelled);
// the Edit and Search menus of an opened file (find, next, replace, cut, paste, undo); and
// File/Print, which shows the print preview of its lines.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_state.h"
#include "listing/listing_editing.h"
#include "listing/listing_keywords.h"
#include "core/settings.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/editor/edit_file.h"
#include "ui/main_frame.h"
#include "ui/output/preview_frame.h"
#include "ui/output/window_printout.h"
#include "support/pdf_test_helpers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// xdotool key names of the text's characters.
std::string keysOf(const std::string& text) {
    // Letters go out in lower case, so no Shift is needed: "Ab 1.x" gives "a b space 1 period x".
    // What is typed is therefore the lower-case form of the text, and callers compare with that.
    std::string keys;
    for (char c : text) {
        if (!keys.empty()) keys += ' ';
        if (c == ' ') keys += "space";
        else if (c == '.') keys += "period";
        else if (c == '_') keys += "underscore";
        else keys += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return keys;
}

// The first keyword whose first `letters` letters begin exactly `wanted` keywords (1 or 2+).
std::string prefixWithMatches(size_t letters, bool several) {
    for (int k = 0; k < listingKeywordCount; ++k) {
        std::string name = listingKeywords[k].name;
        // The length test comes first, so an empty name is skipped before its first character is
        // read. The cast is needed because isalpha is undefined for negative char values.
        if (name.size() < letters || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        const std::string prefix = name.substr(0, letters);
        bool letterOnly = true;
        for (char c : prefix) letterOnly = letterOnly && std::isalpha(static_cast<unsigned char>(c));
        const size_t n = keywordMatches(prefix).size();
        // With `several` a prefix needs 3 to 15 matches, otherwise exactly one; a prefix shared by
        // two keywords is passed over in both modes. Only letters qualify, so a prefix never holds
        // a blank or a digit.
        if (letterOnly && (several ? n >= 3 && n <= 15 : n == 1)) return prefix;
    }
    // An empty result means that no keyword fits; callers assert on it before they type anything.
    return {};
}

class EditFileWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        // These settings are global and outlive the test, so their values are kept here for
        // TearDown. The tests rely on both: completion needs type-ahead, and text typed before
        // existing text must push it along, not overwrite it.
        savedTypeAhead_ = Settings.typeAhead;
        savedInsert_ = Settings.editorInsertMode;
        Settings.typeAhead = true;
        Settings.editorInsertMode = true;
    }
    void TearDown() override {
        Settings.typeAhead = savedTypeAhead_;
        Settings.editorInsertMode = savedInsert_;
        EditFile::chooseSaveName = savedChooser_;
        MainWindowTest::TearDown();
    }
    EditFile* open(const std::string& name, const std::string& text) {
        // The file has to be on disk before the editor opens it, so a test's starting text is what
        // the editor loads.
        qvtest::writeFile(raceDir() / name, text);
        Child* child = workspace_->openEditFile((raceDir() / name).string(), true, false);
        if (!child) return nullptr;
        auto* editor = dynamic_cast<EditFile*>(child->workWindow());
        editor->SetSize(700, 400);
        qvtest::focusForKeys(*editor->text());
        editor->text()->SetFocus();
        // Null comes back for a missing focus as well as for a failed opening, so one check in the
        // caller covers both before any key is sent.
        if (!waitUntil([&] { return qvtest::holdsKeys(*editor) && wxWindow::FindFocus() == editor->text(); }))
            return nullptr;
        return editor;
    }
    // Presses the keys and returns once the program has taken them, or once what they do has
    // happened.
    void press(const std::string& keys) { EXPECT_TRUE(qvtest::pressKeysAndWait(keys)) << keys << " were not taken"; }
    // For keys whose effect is a list that opens or closes. A timeout is recorded but does not
    // stop the test, so callers assert on the list again before they use its pointer.
    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        EXPECT_TRUE(pressAndWait(keys, done)) << "after " << keys << ", still waiting for " << what;
    }
    static std::string lineOf(EditFile& editor, int line) { return editor.text()->GetLineText(line).utf8_string(); }

    bool savedTypeAhead_ = true, savedInsert_ = false;
    // Read when the fixture is constructed, before a test body can put its own chooser in place;
    // TearDown sets it back.
    decltype(EditFile::chooseSaveName) savedChooser_ = EditFile::chooseSaveName;
};

TEST_F(EditFileWithRealKeysTest, KeywordCompletionAndTabInListingFiles) {
    EditFile* editor = open("report.lst", "");
    ASSERT_NE(editor, nullptr);
    // One keyword begins with the letters: the line becomes it at once.
    const std::string unique = prefixWithMatches(3, false);
    ASSERT_FALSE(unique.empty());
    // The three letters are typed as two and then one, to show that the third is what starts the
    // completion.
    press(keysOf(unique.substr(0, 2)));
    EXPECT_EQ(editor->completionList(), nullptr) << "two letters never complete";
    press(keysOf(unique.substr(2)));
    EXPECT_EQ(lineOf(*editor, 0), keywordLine(keywordMatches(unique)[0]));

    // Several: a list of them; Down enters it, Down again and Enter choose the second.
    const std::string shared = prefixWithMatches(3, true);
    ASSERT_FALSE(shared.empty());
    const std::vector<int> matches = keywordMatches(shared);
    press("Return " + keysOf(shared), "the list", [&] { return editor->completionList() != nullptr; });
    ASSERT_NE(editor->completionList(), nullptr) << shared;
    // The list offers exactly the keywords that keywordMatches finds, in the same order as far as
    // the choice below shows.
    EXPECT_EQ(editor->completionList()->GetCount(), matches.size());
    // The first Down enters the list at its first entry, the second moves to the next one, so
    // Return takes matches[1] and not matches[0].
    press("Down Down Return", "the choice", [&] { return editor->completionList() == nullptr; });
    EXPECT_EQ(editor->completionList(), nullptr);
    EXPECT_EQ(lineOf(*editor, 1), keywordLine(matches[1]));
    // Esc in a list leaves the line as typed.
    press("Return " + keysOf(shared), "the list", [&] { return editor->completionList() != nullptr; });
    ASSERT_NE(editor->completionList(), nullptr);
    press("Down Escape", "the list closed", [&] { return editor->completionList() == nullptr; });
    // keysOf typed the prefix in lower case and Esc put no keyword in its place, so the expected
    // line is lowered too.
    std::string typed = shared;
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lineOf(*editor, 2), typed);

    // Tab pads a short line to the value column; beyond it Tab does nothing.
    press("Return 1 2 3 4 5 Left Left Tab");
    // Five digits and 15 blanks make 20 columns. The caret stood at column 3 after the two Lefts,
    // yet the blanks go to the end of the line and the caret moves to column 20.
    EXPECT_EQ(lineOf(*editor, 3), "12345               ");
    EXPECT_EQ(editor->text()->GetInsertionPoint(), editor->text()->XYToPosition(20, 3));
    // The letters carry the caret to column 23, past the value column, so this Tab adds neither
    // blanks nor a tab character.
    press("x y z Tab");
    EXPECT_EQ(lineOf(*editor, 3), "12345               xyz");
}

TEST_F(EditFileWithRealKeysTest, F9OpensTheFileAtTheCaretOnceAndItsListingVariant) {
    qvtest::writeFile(raceDir() / "other.txt", "other text\n");
    // The text below names awards.lst, while the file written here has 2024 in its name: the last
    // F9 has to find it from the shorter name.
    qvtest::writeFile(raceDir() / "awards.2024.lst", "TITLE\n");
    EditFile* editor = open("main.lst", "see other.txt here\nawards.lst\n");
    ASSERT_NE(editor, nullptr);
    // Counted with the first editor already open, so each later check measures only what F9 added.
    const size_t before = frame_->children().size();
    // In "see other.txt here" the name starts at offset 4, so 6 lies inside it; the 8 used further
    // down is another place in the same name.
    editor->text()->SetInsertionPoint(6);
    press("F9");
    ASSERT_EQ(frame_->children().size(), before + 1);
    EXPECT_NE(workspace_->findEditFile((raceDir() / "other.txt").string()), nullptr);
    // Again from the first editor: the open one comes to the front, no second window.
    editor->text()->SetFocus();
    editor->text()->SetInsertionPoint(8);
    // F9 moved the focus to the other file's window. Without this wait the next F9 could be taken
    // there, where the caret is on different text.
    ASSERT_TRUE(waitUntil([&] { return wxWindow::FindFocus() == editor->text(); }));
    press("F9");
    EXPECT_EQ(frame_->children().size(), before + 1);
    editor->text()->SetFocus();
    // Column 2 of the second line, inside the name awards.lst.
    editor->text()->SetInsertionPoint(editor->text()->XYToPosition(2, 1));
    ASSERT_TRUE(waitUntil([&] { return wxWindow::FindFocus() == editor->text(); }));
    press("F9");
    EXPECT_NE(workspace_->findEditFile((raceDir() / "awards.2024.lst").string()), nullptr);
}

TEST_F(EditFileWithRealKeysTest, SaveAsCancelledKeepsTheFileAndF10SavesIt) {
    EditFile* editor = open("notes.txt", "old\n");
    ASSERT_NE(editor, nullptr);
    const std::string original = (raceDir() / "notes.txt").string();
    const std::string copy = (raceDir() / "copy.lst").string();
    // Static, so the lambda below can read it without a capture. An empty answer stands for a
    // cancelled dialog, a path for a chosen name.
    static std::string answer;
    EditFile::chooseSaveName = [](wxWindow*, const std::string&) { return answer; };

    answer.clear();
    // The caret is at the start of the file and insert mode is on, so "new " goes in front of
    // "old".
    press("n e w space");
    EXPECT_FALSE(editor->saveAs());
    EXPECT_EQ(editor->fileName(), original);
    EXPECT_NE(workspace_->findEditFile(original), nullptr) << "a cancelled Save As keeps the entry";
    press("F10");
    // The file was written with a bare line feed; saving gives each line a carriage return and
    // line feed.
    EXPECT_EQ(qvtest::readFile(original), "new old\r\n");

    answer = copy;
    EXPECT_TRUE(editor->saveAs());
    EXPECT_EQ(editor->fileName(), copy);
    EXPECT_EQ(qvtest::readFile(copy), "new old\r\n");
    // The editor is found under its new name only: the entry moves with the file instead of a
    // second one being added.
    EXPECT_EQ(workspace_->findEditFile(original), nullptr);
    EXPECT_NE(workspace_->findEditFile(copy), nullptr);
    // Esc closes the editor and its entry goes.
    press("Escape");
    EXPECT_EQ(workspace_->findEditFile(copy), nullptr);
}

TEST_F(EditFileWithRealKeysTest, TheEditAndSearchMenusFindReplaceCutPasteAndUndo) {
    const std::string text = "alpha beta\ngamma beta delta\nbetamax\n";
    EditFile* editor = open("notes.lst", text);
    ASSERT_NE(editor, nullptr);
    wxTextCtrl* box = editor->text();
    // The alt keys used below open menus of this bar, so it has to be in place before they are
    // pressed.
    ASSERT_TRUE(waitFor([this] {
        return menuTitles() == std::vector<std::string>{"File",    "Edit",   "Search", "Database", "Listings",
                                                        "Results", "Online", "Tools",  "Window",   "Help"};
    })) << "the editor's menu bar";
    auto selection = [box] {
        long from = 0, to = 0;
        box->GetSelection(&from, &to);
        return std::make_pair(from, to);
    };
    // Takes the keys back from an open Find or Replace dialog, which would otherwise receive them.
    auto inEditor = [box] {
        qvtest::focusForKeys(*box);
        ASSERT_TRUE(waitFor([box] { return box->HasFocus(); })) << "the editor has no focus";
    };
    // Both dialogs come from findDialog(), so the style flag tells them apart; waiting for it
    // keeps a Find dialog that is still open from being taken for the Replace one.
    auto inDialog = [editor](bool replace) {
        ASSERT_TRUE(waitFor([&] {
            wxFindReplaceDialog* d = editor->findDialog();
            return d && d->IsShownOnScreen() && bool(d->GetWindowStyle() & wxFR_REPLACEDIALOG) == replace;
        })) << (replace ? "no Replace dialog" : "no Find dialog");
        qvtest::focusForKeys(*editor->findDialog());
        ASSERT_TRUE(waitFor([editor] { return editor->findDialog()->IsActive(); }));
    };

    // Search / Find: the word typed and Enter select its first place after the caret; Next
    // (F3) the following ones, the word inside a longer one too.
    box->SetInsertionPoint(0);
    inEditor();
    qvtest::pressKeys("ctrl+f");
    inDialog(false);
    qvtest::pressKeys("b e t a Return");
    // "alpha " fills offsets 0 to 5, so the first match runs from 6 to 10.
    EXPECT_TRUE(waitFor([&] { return selection() == std::make_pair(6L, 10L); })) << "at " << selection().first;
    inEditor();
    qvtest::pressKeys("F3");
    // The first line takes 11 characters with its line end and "gamma " another 6, which gives 17.
    EXPECT_TRUE(waitFor([&] { return selection() == std::make_pair(17L, 21L); })) << "at " << selection().first;
    qvtest::pressKeys("F3");
    // The second line is 17 characters long, so the third starts at 28, and its match is the front
    // of "betamax".
    EXPECT_TRUE(waitFor([&] { return selection() == std::make_pair(28L, 32L); })) << "at " << selection().first;
    // Cleared so that the box found next belongs to this F3. The search stops after the last match
    // and does not start again from the top.
    headless().reset();
    qvtest::pressKeys("F3");
    ASSERT_TRUE(waitFor([] { return !headless().boxes().empty(); })) << "no word found, nothing said";
    EXPECT_EQ(headless().boxes().back().text, "Cannot find \"beta\".");

    // Search / Replace: Replace all, then Edit / Undo takes it back in one step.
    qvtest::pressKeys("ctrl+h");
    inDialog(true);
    // The find field still holds "beta" from the search before, so Tab goes straight to the
    // replacement, and alt+a replaces all three places.
    qvtest::pressKeys("Tab o m e g a alt+a");
    EXPECT_TRUE(waitFor([&] { return box->GetValue() == "alpha omega\ngamma omega delta\nomegamax\n"; }))
        << box->GetValue();
    inEditor();
    qvtest::pressKeys("alt+e u");
    EXPECT_TRUE(waitFor([&] { return box->GetValue() == text; })) << box->GetValue();

    // Edit / Cut and Paste move the selection; Clear All empties the text, and Undo brings it back.
    box->SetSelection(0, 6);
    // The selection from 0 to 6 is "alpha " with its blank, which leaves the text from offset 6
    // on.
    qvtest::pressKeys("alt+e t");
    EXPECT_TRUE(waitFor([&] { return box->GetValue() == text.substr(6); })) << box->GetValue();
    // The last position is after the final line end, so the pasted word forms a line of its own.
    box->SetInsertionPoint(box->GetLastPosition());
    qvtest::pressKeys("alt+e p");
    EXPECT_TRUE(waitFor([&] { return box->GetValue() == text.substr(6) + "alpha "; })) << box->GetValue();
    qvtest::pressKeys("alt+e l");
    EXPECT_TRUE(waitFor([&] { return box->GetValue().empty(); })) << box->GetValue();
    // Undo takes back the clearing alone: the text returns as it was after the paste, not as it
    // was opened.
    qvtest::pressKeys("alt+e u");
    EXPECT_TRUE(waitFor([&] { return box->GetValue() == text.substr(6) + "alpha "; })) << box->GetValue();
}

TEST_F(EditFileWithRealKeysTest, PrintShowsThePreviewOfTheLinesWhosePrintButtonPrintsThem) {
    const std::string pdf = (dir_ / "printed.pdf").string();
    // Sends the print job to a file for the length of this test, so its pages can be read back.
    qvtest::ScopedSetting toFile("Print to file", pdf);
    std::string text;
    // Counting from 1001 to 1150 keeps every line number at four digits and every line at one
    // length.
    for (int i = 1; i <= 150; ++i) text += "Line " + std::to_string(1000 + i) + " SMITH JOHN 18:06\n";
    EditFile* editor = open("long.txt", text);
    ASSERT_NE(editor, nullptr);

    // Once the preview shows: note what it shows, Print, then Esc as a person closes it.
    int pages = 0;
    bool written = false, printed = false;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* preview = dynamic_cast<TApxPreviewWin*>(w);
            if (!preview || !preview->IsShownOnScreen()) continue;
            // The page count doubles as the sign that the preview was already looked at: the first
            // tick that finds it inspects and prints, later ones only close it.
            if (!pages) {
                pages = preview->maxPage();
                const wxImage page = preview->pagePicture();
                // One pixel dark in all three colours is enough to show text, and both loops end
                // as soon as it is found.
                for (int y = 0; y < page.GetHeight() && !written; ++y)
                    for (int x = 0; x < page.GetWidth() && !written; ++x)
                        written = page.GetRed(x, y) < 64 && page.GetGreen(x, y) < 64 && page.GetBlue(x, y) < 64;
                wxCommandEvent print(wxEVT_MENU, CM_PREVIEW_PRINT);
                // ProcessEvent runs the print handler before it returns, so the file can be looked
                // for on the next line.
                preview->GetEventHandler()->ProcessEvent(print);
                printed = std::filesystem::exists(pdf);
                qvtest::focusForKeys(*preview);
                return;
            }
            // Sent only while the preview is active, since real keys go to whichever window has
            // them; otherwise the next tick tries again.
            if (preview->IsActive()) qvtest::pressKeys("Escape");
            return;
        }
    });
    // Started before the command because the handler has to run while File/Print has its preview
    // open: it is what closes the preview, and its results are read right after the command
    // returns.
    watch.Start(100);
    command(CM_FILE_PRINT);
    watch.Stop();
    ASSERT_GT(pages, 0) << "File/Print showed no preview";
    EXPECT_GT(pages, 1) << "150 lines fill more than a page";
    EXPECT_TRUE(written) << "the page shows no text";
    ASSERT_TRUE(printed) << "the preview's Print printed nothing";
    const std::vector<std::string> printedPages = pdftest::pageTexts(pdf);
    // The printed file has as many pages as the preview announced, so both split the lines alike.
    EXPECT_EQ(int(printedPages.size()), pages);
    ASSERT_FALSE(printedPages.empty());
    std::istringstream first(printedPages[0]);
    std::string line;
    std::getline(first, line);
    EXPECT_NE(line.find("Line 1001 SMITH JOHN 18:06"), std::string::npos) << line;
    EXPECT_TRUE(frame_->IsShown()) << "the main window comes back";
}

}  // namespace

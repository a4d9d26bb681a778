// The text editor over files of the sample race, typed into as a person types: keyword
// completion and Tab in listing files, F9 on a file name, F10, and Save As (also cancelled).

#include "main_window_helpers.h"
#include "real_keys_helpers.h"

#include "core/client_state.h"
#include "core/listing_editing.h"
#include "core/listing_keywords.h"
#include "core/settings.h"
#include "ui/child.h"
#include "ui/client.h"
#include "ui/command_ids.h"
#include "ui/edit_file.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace {

namespace fs = std::filesystem;

// xdotool key names of the text's characters.
std::string keysOf(const std::string& text) {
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
        if (name.size() < letters || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        const std::string prefix = name.substr(0, letters);
        bool letterOnly = true;
        for (char c : prefix) letterOnly = letterOnly && std::isalpha(static_cast<unsigned char>(c));
        const size_t n = keywordMatches(prefix).size();
        if (letterOnly && (several ? n >= 3 && n <= 15 : n == 1)) return prefix;
    }
    return {};
}

class EditFileWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        client_->OpenRace(form());
        ASSERT_TRUE(clientState().raceOpen);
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
        qvtest::writeFile(raceDir() / name, text);
        Child* child = client_->openEditFile((raceDir() / name).string(), true, false);
        if (!child) return nullptr;
        auto* editor = dynamic_cast<EditFile*>(child->workWindow());
        editor->SetSize(700, 400);
        qvtest::focusForKeys(*editor->text());
        editor->text()->SetFocus();
        if (!waitUntil([&] { return qvtest::holdsKeys(*editor) && wxWindow::FindFocus() == editor->text(); }))
            return nullptr;
        return editor;
    }
    // Presses the keys and returns once the program has taken them, or once what they do has
    // happened.
    void press(const std::string& keys) { EXPECT_TRUE(qvtest::pressKeysAndWait(keys)) << keys << " were not taken"; }
    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        EXPECT_TRUE(pressAndWait(keys, done)) << "after " << keys << ", still waiting for " << what;
    }
    static std::string lineOf(EditFile& editor, int line) { return editor.text()->GetLineText(line).utf8_string(); }

    bool savedTypeAhead_ = true, savedInsert_ = false;
    decltype(EditFile::chooseSaveName) savedChooser_ = EditFile::chooseSaveName;
};

TEST_F(EditFileWithRealKeysTest, KeywordCompletionAndTabInListingFiles) {
    EditFile* editor = open("report.lst", "");
    ASSERT_NE(editor, nullptr);
    // One keyword begins with the letters: the line becomes it at once.
    const std::string unique = prefixWithMatches(3, false);
    ASSERT_FALSE(unique.empty());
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
    EXPECT_EQ(editor->completionList()->GetCount(), matches.size());
    press("Down Down Return", "the choice", [&] { return editor->completionList() == nullptr; });
    EXPECT_EQ(editor->completionList(), nullptr);
    EXPECT_EQ(lineOf(*editor, 1), keywordLine(matches[1]));
    // Esc in a list leaves the line as typed.
    press("Return " + keysOf(shared), "the list", [&] { return editor->completionList() != nullptr; });
    ASSERT_NE(editor->completionList(), nullptr);
    press("Down Escape", "the list closed", [&] { return editor->completionList() == nullptr; });
    std::string typed = shared;
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lineOf(*editor, 2), typed);

    // Tab pads a short line to the value column; beyond it Tab does nothing.
    press("Return 1 2 3 4 5 Left Left Tab");
    EXPECT_EQ(lineOf(*editor, 3), "12345               ");
    EXPECT_EQ(editor->text()->GetInsertionPoint(), editor->text()->XYToPosition(20, 3));
    press("x y z Tab");
    EXPECT_EQ(lineOf(*editor, 3), "12345               xyz");
}

TEST_F(EditFileWithRealKeysTest, F9OpensTheFileAtTheCaretOnceAndItsListingVariant) {
    qvtest::writeFile(raceDir() / "other.txt", "other text\n");
    qvtest::writeFile(raceDir() / "awards.2024.lst", "TITLE\n");
    EditFile* editor = open("main.lst", "see other.txt here\nawards.lst\n");
    ASSERT_NE(editor, nullptr);
    const size_t before = frame_->children().size();
    editor->text()->SetInsertionPoint(6);
    press("F9");
    ASSERT_EQ(frame_->children().size(), before + 1);
    EXPECT_NE(client_->findEditFile((raceDir() / "other.txt").string()), nullptr);
    // Again from the first editor: the open one comes to the front, no second window.
    editor->text()->SetFocus();
    editor->text()->SetInsertionPoint(8);
    ASSERT_TRUE(waitUntil([&] { return wxWindow::FindFocus() == editor->text(); }));
    press("F9");
    EXPECT_EQ(frame_->children().size(), before + 1);
    editor->text()->SetFocus();
    editor->text()->SetInsertionPoint(editor->text()->XYToPosition(2, 1));
    ASSERT_TRUE(waitUntil([&] { return wxWindow::FindFocus() == editor->text(); }));
    press("F9");
    EXPECT_NE(client_->findEditFile((raceDir() / "awards.2024.lst").string()), nullptr);
}

TEST_F(EditFileWithRealKeysTest, SaveAsCancelledKeepsTheFileAndF10SavesIt) {
    EditFile* editor = open("notes.txt", "old\n");
    ASSERT_NE(editor, nullptr);
    const std::string original = (raceDir() / "notes.txt").string();
    const std::string copy = (raceDir() / "copy.lst").string();
    static std::string answer;
    EditFile::chooseSaveName = [](wxWindow*, const std::string&) { return answer; };

    answer.clear();
    press("n e w space");
    EXPECT_FALSE(editor->saveAs());
    EXPECT_EQ(editor->fileName(), original);
    EXPECT_NE(client_->findEditFile(original), nullptr) << "a cancelled Save As keeps the entry";
    press("F10");
    EXPECT_EQ(qvtest::readFile(original), "new old\r\n");

    answer = copy;
    EXPECT_TRUE(editor->saveAs());
    EXPECT_EQ(editor->fileName(), copy);
    EXPECT_EQ(qvtest::readFile(copy), "new old\r\n");
    EXPECT_EQ(client_->findEditFile(original), nullptr);
    EXPECT_NE(client_->findEditFile(copy), nullptr);
    // Esc closes the editor and its entry goes.
    press("Escape");
    EXPECT_EQ(client_->findEditFile(copy), nullptr);
}

}  // namespace

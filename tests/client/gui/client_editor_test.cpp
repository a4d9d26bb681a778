// The workstation's text editor against the real server, driven with real keys: F9 in the
// listings window fetches the listing file and opens it, and F10 sends the file the editor
// wrote back to the server (not a file of the same name in the current folder) and deletes
// the local copy. A save that could not write the local file sends nothing. "Events mapping
// ..." opens the server's events_mapping.ini; an upload the server refuses keeps the text on
// the workstation. View Guntime.ini, File/New, F9 on a selected name and Open File open their
// files, and closing QV.PRO's editor reads the settings again. "&Save File" and "Save File
// &As...", chosen from the File menu with real keys, save to the server as F10 does, and
// Reports runs the text saved; a role without the listings edit right is refused every save,
// the right named, and nothing is written; two letters open the keyword list.

#include "client/core/client_settings.h"
#include "client/core/tcp_client.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "listing/listing_editing.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "support/gui/logon_answer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/base/child.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/editor/edit_file.h"
#include "ui/editor/editor_commands.h"
#include "ui/listing/listing_window.h"
#include "ui/base/wx_ui_host.h"
#include "ui/base/command_ids.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

bool pumpUntilEdited(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxYield();
        wxMilliSleep(10);
    }
    return true;
}

bool hasText(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    return std::filesystem::exists(path, error) && qvtest::readFile(path).find(text) != std::string::npos;
}

// Writes beyond `bytes` fail in this process while the object lives (the server's process
// is not affected).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit previous_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

constexpr const char* kListing = "NO PAGE NUMBERS\r\nFIELD               Name\r\n";

class ClientEditorWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        savedInsert = Settings.editorInsertMode;
        Settings.editorInsertMode = true;
        qvtest::writeFile(server / "RES.lst", kListing);
        // A file of the same name in the current folder is not the one edited.
        qvtest::writeFile(current / "RES.lst", "DECOY\r\n");
    }

    // Serves the race and logs on; with a role, the user "desk1" logs on with it.
    void serve(std::optional<protocol::RoleRecord> role = std::nullopt) {
        if (role) {
            qvtest::writeFile(server / "QVClients.xml",
                              clientsFileText({{"desk1", hashPassword("Secret1", 1000), role->name}}));
            qvtest::writeFile(server / "QVRoles.xml", rolesFileText({*role}));
        }
        ASSERT_TRUE(server.start());
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        std::vector<ModalAnswers::Answer> steps{ModalAnswers::keys("Return")};
        if (role) steps.push_back(qvtest::logonAnswer("desk1", "Secret1"));
        ModalAnswers connect(std::move(steps), 20s);
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
        frame->Show();
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(pumpUntilEdited([this] { return workstationOf(frame)->raceOpen(); }));
        work = clientWorkFolder("127.0.0.1", server.port());
    }
    void TearDown() override {
        // Closing asks nothing of an editor whose text is saved or given up.
        for (wxWindow* w : frame ? frame->GetChildren() : wxWindowList())
            if (auto* child = dynamic_cast<Child*>(w))
                if (auto* editor = dynamic_cast<EditFile*>(child->workWindow())) editor->text()->DiscardEdits();
        if (frame) frame->Destroy();
        wxYield();
        Settings.editorInsertMode = savedInsert;
    }

    // The editor of the active child, once one other than `before` is.
    EditFile* activeEditor(EditFile* before = nullptr) {
        EditFile* editor = nullptr;
        pumpUntilEdited([&] {
            auto* child = dynamic_cast<Child*>(frame->GetActiveChild());
            editor = child ? dynamic_cast<EditFile*>(child->workWindow()) : nullptr;
            return editor != nullptr && editor != before;
        });
        return editor != before ? editor : nullptr;
    }

    // F9 on RES in the listings window.
    EditFile* editListing() {
        wxCommandEvent reports(wxEVT_MENU, CM_REPORTS);
        frame->ProcessWindowEvent(reports);
        ListingWindow* listings = workstationOf(frame)->listingWindow();
        if (!listings) return nullptr;
        qvtest::focusForKeys(*listings);
        if (!pumpUntilEdited([&] { return qvtest::holdsKeys(*listings); })) return nullptr;
        qvtest::pressKeys("Home F9");
        return activeEditor();
    }

    // The File menu opened with Alt+F, then the item of the mnemonic chosen, as a person does.
    void chooseFromFileMenu(const std::string& mnemonic) {
        int opened = 0, closed = 0;
        auto count = [&](wxMenuEvent& e) {
            ++(e.GetEventType() == wxEVT_MENU_OPEN ? opened : closed);
            e.Skip();
        };
        frame->Bind(wxEVT_MENU_OPEN, count);
        frame->Bind(wxEVT_MENU_CLOSE, count);
        qvtest::pressKeys("alt+f");
        const bool open = pumpUntilEdited([&] { return opened > 0; });
        // The menu takes the letter itself: the program sees no key, only the menu closing.
        if (open) qvtest::pressKeys(mnemonic);
        const bool chosen = open && pumpUntilEdited([&] { return closed >= opened && !qvtest::keysInFlight(); });
        frame->Unbind(wxEVT_MENU_OPEN, count);
        frame->Unbind(wxEVT_MENU_CLOSE, count);
        ASSERT_TRUE(open) << "Alt+F opened no menu";
        EXPECT_TRUE(chosen) << "the menu stayed open after " << mnemonic;
    }

    // Whether the File menu's item is enabled as the menu shows it, its enablers asked.
    bool fileItemEnabled(int id) {
        wxMenuBar* bar = frame->GetMenuBar();
        const int file = bar ? bar->FindMenu("File") : wxNOT_FOUND;
        if (file == wxNOT_FOUND) return false;
        bar->GetMenu(static_cast<size_t>(file))->UpdateUI(frame->GetEventHandler());
        return bar->IsEnabled(id);
    }

    void focusEditor(EditFile& editor) {
        qvtest::focusForKeys(*editor.text());
        editor.text()->SetFocus();
        ASSERT_TRUE(pumpUntilEdited(
            [&] { return qvtest::holdsKeys(*editor.text()) && wxWindow::FindFocus() == editor.text(); }));
    }

    void typeInto(EditFile& editor, const std::string& keys) {
        focusEditor(editor);
        EXPECT_TRUE(qvtest::pressKeysAndWait(keys)) << keys << " were not taken";
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    qvtest::TempDir current;
    qvtest::ScopedCurrentDir cwd{current.path()};
    std::filesystem::path work;
    MainFrame* frame = nullptr;
    bool savedInsert = false;
};

TEST_F(ClientEditorWithRealKeys, F10SendsTheEditedFileBackAndDeletesTheLocalCopy) {
    // A role that edits listings but neither stores device reads nor changes the set-up.
    protocol::RoleRecord desk("Desk");
    desk.results.edit = 0;
    desk.init_timers = 0;
    serve(desk);
    EditFile* editor = editListing();
    ASSERT_TRUE(editor) << "F9 opened no editor";
    EXPECT_EQ(editor->fileName(), (work / "RES.lst").string());
    EXPECT_NE(editor->text()->GetValue().Find("FIELD"), wxNOT_FOUND);

    typeInto(*editor, "ctrl+Home asterisk space e d i t e d Return F10");
    ASSERT_TRUE(pumpUntilEdited([&] { return hasText(server / "RES.lst", "* edited"); }))
        << qvtest::readFile(server / "RES.lst") << "\nin the editor: " << editor->text()->GetValue();
    EXPECT_NE(qvtest::readFile(server / "RES.lst").find("FIELD               Name"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(work / "RES.lst")) << "the local copy stays";
    EXPECT_EQ(qvtest::readFile(current / "RES.lst"), "DECOY\r\n");

    // The events' mapping: created when the server has none. The server takes it only from a
    // role that may change the race's set-up or store device reads; refused, the text stays on
    // this workstation.
    wxCommandEvent mapping(wxEVT_MENU, CM_EDIT_EVENTS_MAPPING);
    frame->ProcessWindowEvent(mapping);
    EditFile* map = activeEditor(editor);
    ASSERT_TRUE(map) << "no editor of events_mapping.ini";
    EXPECT_EQ(map->fileName(), (work / "events_mapping.ini").string());
    ui::HeadlessUi::instance().reset();
    typeInto(*map, "F i n i s h equal 5 K F10");
    ASSERT_TRUE(pumpUntilEdited([] { return !ui::HeadlessUi::instance().boxes().empty(); }));
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().front().text,
              "events_mapping.ini was not saved on the server (refused by the server).\nIt is kept on this workstation.");
    EXPECT_FALSE(std::filesystem::exists(server / "events_mapping.ini"));
    EXPECT_EQ(qvtest::readFile(work / "events_mapping.ini"), "Finish=5K");
}

TEST_F(ClientEditorWithRealKeys, ASaveThatCouldNotWriteSendsNothing) {
    serve();
    EditFile* editor = editListing();
    ASSERT_TRUE(editor) << "F9 opened no editor";
    // What the workstation holds under the name is not what the editor shows.
    qvtest::writeFile(work / "RES.lst", "STALE\r\n");
    editor->text()->SetValue(wxString('x', 200000));
    editor->text()->MarkDirty();
    {
        ui::HeadlessUi::instance().reset();
        ScopedFileSizeLimit limit(64 * 1024);
        typeInto(*editor, "F10");
        ASSERT_TRUE(pumpUntilEdited([] { return !ui::HeadlessUi::instance().boxes().empty(); }));
    }
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().front().text, "Could not write file: " + (work / "RES.lst").string());
    // Give the link time to carry anything sent.
    EXPECT_TRUE(workstationOf(frame)->link()->Ping());
    EXPECT_EQ(qvtest::readFile(server / "RES.lst"), kListing);
    EXPECT_EQ(qvtest::readFile(work / "RES.lst"), "STALE\r\n");
}

}  // namespace

namespace {

TEST_F(ClientEditorWithRealKeys, TheServersFilesOpenFromTheMenusAndByTheirNames) {
    serve();
    qvtest::writeFile(server / "Guntime.ini", "5K=08:00:00\r\n");
    qvtest::writeFile(server / "OLD.x.lst", "FIELD               Age\r\n");
    wxCommandEvent guntime(wxEVT_MENU, CM_VIEW_GUNTIME);
    frame->ProcessWindowEvent(guntime);
    EditFile* shown = activeEditor();
    ASSERT_TRUE(shown) << "no editor of Guntime.ini";
    EXPECT_EQ(shown->text()->GetValue(), "5K=08:00:00\n");

    // A new file names a listing that the server holds only with its colour letter: F9 on
    // the selected name opens that file, and no copy stays here.
    wxCommandEvent fileNew(wxEVT_MENU, CM_FILE_NEW);
    frame->ProcessWindowEvent(fileNew);
    EditFile* untitled = activeEditor(shown);
    ASSERT_TRUE(untitled) << "File/New opened no editor";
    EXPECT_EQ(untitled->GetParent()->GetLabel(), "untitled1");
    typeInto(*untitled, "O L D period l s t shift+Home F9");
    EditFile* variant = activeEditor(untitled);
    ASSERT_TRUE(variant) << "F9 opened nothing; the new file holds " << untitled->text()->GetValue();
    EXPECT_EQ(variant->fileName(), (work / "OLD.x.lst").string());
    EXPECT_NE(variant->text()->GetValue().Find("Age"), wxNOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(work / "OLD.x.lst"));
    EXPECT_FALSE(std::filesystem::exists(work / "OLD.lst"));

    // F10 on the new file asks its name, writes it here and sends it to the server.
    const auto chooser = EditFile::chooseSaveName;
    static std::string chosen;
    chosen = (work / "NEW.lst").string();
    EditFile::chooseSaveName = [](wxWindow*, const std::string&) { return chosen; };
    typeInto(*untitled, "F10");
    EditFile::chooseSaveName = chooser;
    ASSERT_TRUE(pumpUntilEdited([&] { return hasText(server / "NEW.lst", "OLD.lst"); }));
    EXPECT_FALSE(std::filesystem::exists(work / "NEW.lst"));

    // Open File opens a file of this workstation, its chooser starting in the race's folder.
    qvtest::writeFile(work / "notes.txt", "hello\r\n");
    const auto opener = chooseFileToOpen;
    static std::string startedIn;
    chooseFileToOpen = [](wxWindow*, const std::string& folder) {
        startedIn = folder;
        return (std::filesystem::path(folder) / "notes.txt").string();
    };
    wxCommandEvent open(wxEVT_MENU, CM_FILE_OPEN);
    frame->ProcessWindowEvent(open);
    chooseFileToOpen = opener;
    EXPECT_EQ(startedIn, work.string());
    EditFile* notes = activeEditor(variant);
    ASSERT_TRUE(notes) << "Open File opened nothing";
    EXPECT_EQ(notes->fileName(), (work / "notes.txt").string());
    EXPECT_EQ(notes->text()->GetValue(), "hello\n");

    // F9 on the word at the caret fetches that file and keeps its copy here.
    typeInto(*notes, "ctrl+End R E S period l s t Left F9");
    EditFile* named = activeEditor(notes);
    ASSERT_TRUE(named) << "F9 on a word opened nothing; the text is " << notes->text()->GetValue();
    EXPECT_EQ(named->fileName(), (work / "RES.lst").string());
    EXPECT_TRUE(std::filesystem::exists(work / "RES.lst"));

    // Closing the editor of the program's settings file reads the settings again.
    qvtest::ScopedSetting editor("External Editor", "gedit");
    const std::string before = Settings.externalEditor;
    Settings.externalEditor = "vi";
    qvtest::writeFile(current / "qv.pro", "");
    Child* pro = workstationOf(frame)->OpenEditFile((current / "qv.pro").string(), false, false);
    ASSERT_TRUE(pro);
    EXPECT_EQ(Settings.externalEditor, "vi");
    pro->Close(true);
    EXPECT_TRUE(pumpUntilEdited([] { return Settings.externalEditor == "gedit"; })) << Settings.externalEditor;
    Settings.externalEditor = before;
}

}  // namespace

namespace {

TEST_F(ClientEditorWithRealKeys, ARoleThatMayNotEditListingsIsRefusedEverySaveWithTheRightNamed) {
    protocol::RoleRecord reader = protocol::RoleRecord::withoutRights("Reader");
    reader.listings = {0, 1, 0, 0};
    serve(reader);
    EditFile* editor = editListing();
    ASSERT_TRUE(editor) << "F9 opened no editor";
    ui::HeadlessUi::instance().reset();
    typeInto(*editor, "ctrl+Home asterisk Return F10");
    ASSERT_TRUE(pumpUntilEdited([] { return !ui::HeadlessUi::instance().boxes().empty(); }));
    // "&Save File" says the same, every time.
    wxCommandEvent save(wxEVT_MENU, CM_FILE_SAVE);
    frame->ProcessWindowEvent(save);
    const auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) EXPECT_EQ(box.text, "Your role does not allow you to save files.");
    // The status bar names the right, as every refusal does.
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status),
              "Refused: the role \"Reader\" lacks the right Listings: Edit (saving files).");
    EXPECT_EQ(qvtest::readFile(server / "RES.lst"), kListing);
    EXPECT_TRUE(editor->text()->IsModified()) << "the text stays, unsaved";

    // "Save File &As..." from the menu is refused the same way, before any name is asked:
    // nothing is written, here or at the server.
    const auto chooser = EditFile::chooseSaveName;
    static int asked;
    asked = 0;
    EditFile::chooseSaveName = [](wxWindow*, const std::string& current) {
        ++asked;
        return std::filesystem::path(current).replace_filename("COPY.lst").string();
    };
    ui::HeadlessUi::instance().reset();
    focusEditor(*editor);
    chooseFromFileMenu("a");
    EditFile::chooseSaveName = chooser;
    ASSERT_TRUE(pumpUntilEdited([] { return !ui::HeadlessUi::instance().boxes().empty(); })) << "Save As was not refused";
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().front().text, "Your role does not allow you to save files.");
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status),
              "Refused: the role \"Reader\" lacks the right Listings: Edit (saving files).");
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(workstationOf(frame)->link()->Ping());
    EXPECT_FALSE(std::filesystem::exists(work / "COPY.lst"));
    EXPECT_FALSE(std::filesystem::exists(server / "COPY.lst"));
    EXPECT_EQ(qvtest::readFile(server / "RES.lst"), kListing);
    EXPECT_TRUE(editor->text()->IsModified());

    // Here two letters at the start of a line already bring the keywords that begin with them.
    std::string two;
    for (char a = 'a'; a <= 'z' && two.empty(); ++a)
        for (char b = 'a'; b <= 'z' && two.empty(); ++b) {
            const size_t n = keywordMatches(std::string{a, b}, 2).size();
            if (n >= 2 && n <= 15 && keywordMatches(std::string{a, b}).empty()) two = {a, b};
        }
    ASSERT_FALSE(two.empty());
    typeInto(*editor, std::string("ctrl+End Return ") + two[0] + " " + two[1]);
    EXPECT_TRUE(pumpUntilEdited([&] { return editor->completionList() != nullptr; })) << "no keywords after " << two;
}

}  // namespace

namespace {

bool madeWith(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    return std::filesystem::exists(path, error) && qvtest::readFile(path).find(text) != std::string::npos;
}

// The save a timer reaches from the File menu: "&Save File" is there while the editor is
// active, and "Save File &As..." under the name offered goes to the server as F10 does; the
// work folder's copy goes (a file saved in a folder of the timer's own stays), and Reports
// runs the text saved.
TEST_F(ClientEditorWithRealKeys, TheFileMenusSavesReachTheServerAndReportsRunsTheTextSaved) {
    qvtest::writeFile(server / "RES.lst", "DESTINATION         res.txt\r\nNO PAGE NUMBERS\r\nFIELD               Name\r\n");
    serve();
    EditFile* editor = editListing();
    ASSERT_TRUE(editor) << "F9 opened no editor";
    // As the race window left them, the items stay grey without an enabler of the editor's.
    EXPECT_TRUE(fileItemEnabled(CM_FILE_SAVE)) << "\"&Save File\" is grey";
    EXPECT_TRUE(fileItemEnabled(CM_FILE_SAVE_AS));

    const auto chooser = EditFile::chooseSaveName;
    static int asked;
    asked = 0;
    // OK on the name the dialog offers: the editor's own, in the work folder.
    EditFile::chooseSaveName = [](wxWindow*, const std::string& current) {
        ++asked;
        return current;
    };
    struct Restore {
        decltype(chooser) was;
        ~Restore() { EditFile::chooseSaveName = was; }
    } restore{chooser};

    // The listing's output gets another name, saved with Save File As.
    typeInto(*editor, "ctrl+Home End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace n e w period t x t");
    ASSERT_NE(editor->text()->GetValue().Find("new.txt"), wxNOT_FOUND) << editor->text()->GetValue();
    ui::HeadlessUi::instance().reset();
    chooseFromFileMenu("a");
    EXPECT_EQ(asked, 1) << "Save File As asked no name";
    ASSERT_TRUE(pumpUntilEdited([&] { return hasText(server / "RES.lst", "new.txt"); }))
        << "the server's listing keeps " << qvtest::readFile(server / "RES.lst");
    EXPECT_FALSE(hasText(server / "RES.lst", "res.txt"));
    EXPECT_FALSE(std::filesystem::exists(work / "RES.lst")) << "the local copy stays";
    EXPECT_FALSE(editor->text()->IsModified());
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;

    // "&Save File" from the menu: the same save, under the same name.
    typeInto(*editor, "ctrl+End asterisk space s a v e d");
    chooseFromFileMenu("s");
    ASSERT_TRUE(pumpUntilEdited([&] { return hasText(server / "RES.lst", "* saved"); }))
        << "the server's listing keeps " << qvtest::readFile(server / "RES.lst");
    EXPECT_EQ(asked, 1);

    // Reports runs what was saved: its output comes under the new name.
    wxCommandEvent reports(wxEVT_MENU, CM_REPORTS);
    frame->ProcessWindowEvent(reports);
    ListingWindow* listings = workstationOf(frame)->listingWindow();
    ASSERT_TRUE(listings);
    qvtest::focusForKeys(*listings);
    ASSERT_TRUE(pumpUntilEdited([&] { return qvtest::holdsKeys(*listings); }));
    qvtest::pressKeys("Home Return");
    ASSERT_TRUE(pumpUntilEdited([&] { return madeWith(work / "new.txt", "JOHN SMITH"); }))
        << "Reports did not run the text saved";
    EXPECT_FALSE(std::filesystem::exists(server / "res.txt"));

    // Save File As into a folder of the timer's own: the server gets the file under its name,
    // and the file chosen stays.
    static std::string elsewhere;
    elsewhere = (current / "MINE.lst").string();
    EditFile::chooseSaveName = [](wxWindow*, const std::string&) { return elsewhere; };
    static_cast<Child*>(editor->GetParent())->Activate();
    typeInto(*editor, "ctrl+End asterisk space m i n e");
    chooseFromFileMenu("a");
    ASSERT_TRUE(pumpUntilEdited([&] { return hasText(server / "MINE.lst", "* mine"); }))
        << "the server has no MINE.lst";
    EXPECT_TRUE(hasText(current / "MINE.lst", "* mine")) << "the timer's own file went";
    EXPECT_FALSE(hasText(server / "RES.lst", "* mine"));
}

}  // namespace

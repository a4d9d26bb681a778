// Data entry's work on the workstation against the real server (in a process of its own), with
// real keys. Instant prints: Ctrl+A fetches the server's "INSTPRNT.A", fills it from the
// server's record and prints it here (into the "Print to file" PDF); a template the server does
// not hold, or a name outside the race folder, prints nothing and shows nothing. LOOK UP: with
// a LOOK UP database in the race's rules, a saved runner goes through the server's look-up
// first, and the update rules then work on the looked-up values; a failed AUTO ADD is told and
// the runner saved. The rules' UNREGISTERED NUMBER
// names the runner whose change is asked about twice, or that there is none.

#include "client/core/client_settings.h"
#include "racedb/race_windows.h"
#include "racedb/record_engine.h"
#include "support/form_text.h"
#include "support/gui/real_keys_helpers.h"
#include "support/pdf_test_helpers.h"
#include "support/scoped_install.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"
#include "ui/client/client_race_windows.h"
#include "ui/base/command_ids.h"
#include "ui/racedb/enter_window.h"
#include "server/server_tls.h"

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>

#include <filesystem>
#include <fstream>
#include <wx/toolbar.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

// A template line: the keyword in columns 1 to 19, the value from column 21.
std::string templateLine(std::string keyword, const std::string& value = {}) {
    keyword.resize(20, ' ');
    return keyword + value + "\r\n";
}

std::string printedText(const std::filesystem::path& pdf) {
    std::string all;
    for (const std::string& page : pdftest::pageTexts(pdf.string())) all += page;
    return all;
}

bool printedFileMade(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > 0;
}

class ClientEntryOnServerWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        qvtest::writeFile(server / "INSTPRNT.A", templateLine("MESSAGE", "Finisher") + templateLine("FIELD", "Name") +
                                                     templateLine("DIVISION PLACE", "Bib") +
                                                     templateLine("MESSAGE", "thanks"));
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }

    void serve() {
        ASSERT_TRUE(server.start());
        std::shared_ptr<ServerTls> tls = ServerTls::load(ServerTls::userFolder());
        ASSERT_TRUE(tls);
        ASSERT_TRUE(pinFingerprint("127.0.0.1:" + std::to_string(server.port()), tls->fingerprint()));
        ConnectStart start;
        start.address = "127.0.0.1";
        start.port = server.port();
        frame = makeWorkstationWindow(start);
        frame->Show();
        ModalAnswers answers({ModalAnswers::keys("Return")}, 20s);
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << frame->GetTitle();
    }

    // E typed into the race window: the data-entry window on a new entrant.
    EnterWindow* openEntryWindow() {
        qvtest::focusForKeys(*frame);
        if (!waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s)) return nullptr;
        qvtest::pressKeys("e");
        if (!waitUntil([&] { return EnterWindow::current() != nullptr; }, 10s)) return nullptr;
        EnterWindow* window = EnterWindow::current();
        qvtest::focusForKeys(*window);
        if (!waitUntil([&] { return qvtest::holdsKeys(*window); }, 10s)) return nullptr;
        window->model().focusFirstField();
        return window;
    }

    // The data-entry window on the server's first record.
    EnterWindow* entryOnFirstRecord() {
        EnterWindow* window = openEntryWindow();
        if (!window) return nullptr;
        qvtest::pressKeys("Page_Down");
        if (!waitUntil([&] { return window->model().currentRecord() == 1; }, 10s)) return nullptr;
        return window;
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    qvtest::TempDir out;
    qvtest::ScopedSetting toFile{"Print to file", (out / "printed.pdf").string()};
    MainFrame* frame = nullptr;
};

TEST_F(ClientEntryOnServerWithRealKeys, CtrlAPrintsTheServersTemplateForTheRecordOnThisWorkstation) {
    serve();
    EnterWindow* window = entryOnFirstRecord();
    ASSERT_NE(window, nullptr);
    const std::filesystem::path pdf = out / "printed.pdf";
    qvtest::pressKeys("ctrl+a");
    ASSERT_TRUE(waitUntil([&] { return printedFileMade(pdf); }, 20s)) << "nothing printed";
    const std::string text = printedText(pdf);
    EXPECT_NE(text.find("Finisher JOHN SMITH"), std::string::npos) << text;
    EXPECT_NE(text.find("thanks"), std::string::npos) << text;
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
}

TEST_F(ClientEntryOnServerWithRealKeys, PasteOfTheToolBarSavesAndPrintsTheServersInstprnt) {
    qvtest::writeFile(server / "INSTPRNT", templateLine("MESSAGE", "Pasted") + templateLine("FIELD", "Name"));
    serve();
    EnterWindow* window = entryOnFirstRecord();
    ASSERT_NE(window, nullptr);
    auto* tools = dynamic_cast<wxAuiToolBar*>(frame->dockManager().GetPane("Toolbar").window);
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(waitUntil(
        [&] {
            frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            return tools->GetToolEnabled(CM_EDIT_PASTE);
        },
        5s))
        << "Paste is greyed over the data-entry window";
    wxCommandEvent paste(wxEVT_TOOL, CM_EDIT_PASTE);
    paste.SetEventObject(tools);
    tools->ProcessWindowEvent(paste);
    const std::filesystem::path pdf = out / "printed.pdf";
    ASSERT_TRUE(waitUntil([&] { return printedFileMade(pdf); }, 20s)) << "nothing printed";
    EXPECT_NE(printedText(pdf).find("Pasted JOHN SMITH"), std::string::npos) << printedText(pdf);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
}

TEST_F(ClientEntryOnServerWithRealKeys, ATemplateTheServerDoesNotHoldPrintsNothing) {
    serve();
    EnterWindow* window = entryOnFirstRecord();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(clientInstantPrint("INSTPRNT.B", 0, 1));
    EXPECT_FALSE(clientInstantPrint("../RUN5K.DTA", 0, 1)) << "a name outside the race folder";
    EXPECT_TRUE(qvtest::pressKeysAndWait("ctrl+b"));
    pump();
    EXPECT_FALSE(std::filesystem::exists(out / "printed.pdf"));
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
    EXPECT_EQ(window->model().currentRecord(), 1);
}

TEST_F(ClientEntryOnServerWithRealKeys, ASavedRunnerIsLookedUpOnTheServerBeforeTheRulesRun) {
    // PEOPLE: Name (the key), Sex and DOB, as the race's fields; it adds runners not found.
    qvtest::writeFile(server / "PEOPLE.frm", qvtest::FormText()
                                                 .labelled(1, "Name", "5", 20, 6)
                                                 .labelled(2, "Sex", "5", 1, 6)
                                                 .labelled(3, "DOB", "5", 10, 6)
                                                 .text());
    qvtest::writeFile(server / "PEOPLE.dta", "JONES               F1980-05-05\r\n");
    {
        std::ofstream rules(server / "RUN5K.INI", std::ios::binary | std::ios::app);
        rules << "[CONTROL]\r\n" << templateLine("LOOK UP", "PEOPLE") << templateLine("AUTO ADD");
    }
    serve();
    EnterWindow* window = openEntryWindow();
    ASSERT_NE(window, nullptr);
    const auto records = [&] { return qvtest::dataFileRecords(server / "RUN5K.DTA"); };
    ASSERT_EQ(records().size(), 6u);
    struct Case {
        const char* keys;
        const char* bibAndName;
        const char* sexAndBirth;
        const char* age;
        const char* box;  // null: none
    };
    const Case cases[] = {
        // Sex and birth date from PEOPLE; the age on the race date from the rules after them.
        {"1 0 7 Tab J O N E S", "  107JONES               ", "F1980-05-05", " 44", nullptr},
        // Not in PEOPLE and nothing to add it with: told, and the runner is saved all the same.
        {"1 0 8 Tab N E W B I E", "  108NEWBIE              ", "           ", "   ", "Auto add problem. Need data"},
    };
    size_t count = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(qvtest::pressKeysAndWait("Home"));
        ASSERT_TRUE(qvtest::pressKeysAndWait(c.keys));
        qvtest::pressKeys("F12");
        ++count;
        ASSERT_TRUE(waitUntil([&] { return records().size() == count; }, 20s)) << "the runner was not added";
        const std::string added = records().back();
        EXPECT_EQ(added.substr(0, 25), c.bibAndName);
        EXPECT_EQ(added.substr(25, 11), c.sexAndBirth);
        EXPECT_EQ(added.substr(36, 3), c.age);
        const std::vector<ui::HeadlessUi::ShownBox>& boxes = ui::HeadlessUi::instance().boxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes.front().text, c.box);
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        }
    }
}

TEST_F(ClientEntryOnServerWithRealKeys, TheRulesUnregisteredNumberNamesTheRunnerAskedAbout) {
    {
        std::ofstream rules(server / "RUN5K.INI", std::ios::binary | std::ios::app);
        rules << "[CONTROL]\r\n" << templateLine("UNREGISTERED NUMBER", "105");
    }
    serve();
    EnterWindow* window = openEntryWindow();
    ASSERT_NE(window, nullptr);
    FieldDef* name = nullptr;
    for (FieldDef* f = window->model().database().form; f; f = f->next)
        if (isDataField(f) && f->name && std::string(f->name) == "Name") name = f;
    ASSERT_NE(name, nullptr);
    struct Case {
        int record;
        bool asked;  // the two questions come (and No declines the change)
    };
    // Record 5 holds bib 105; record 0, the setting's unregistered runner, is an ordinary one here.
    for (const Case& c : {Case{5, true}, Case{0, false}}) {
        SCOPED_TRACE(c.record);
        const std::string before = qvtest::dataFileRecords(server / "RUN5K.DTA")[static_cast<size_t>(c.record)];
        window->showRecordNumber(c.record, false);
        ASSERT_EQ(window->model().currentRecord(), c.record);
        window->focus(*name);
        window->setFieldText(*name, {"CHANGED", 7});
        ui::HeadlessUi::instance().reset();
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::No);
        qvtest::pressKeys("F4");
        const auto stored = [&] {
            return qvtest::dataFileRecords(server / "RUN5K.DTA")[static_cast<size_t>(c.record)].substr(5, 7) ==
                   "CHANGED";
        };
        if (c.asked) {
            ASSERT_TRUE(waitUntil([&] { return !ui::HeadlessUi::instance().boxes().empty(); }, 10s));
            EXPECT_EQ(window->model().currentRecord(), -1);
            EXPECT_EQ(qvtest::dataFileRecords(server / "RUN5K.DTA")[static_cast<size_t>(c.record)], before);
        } else {
            EXPECT_TRUE(waitUntil(stored, 10s)) << "record 0 was not saved";
            EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
        }
    }
}

}  // namespace

// Paste of the workstation's tool bar in its results editor: the server's "INSTRES" template
// is fetched and printed here for the entry at the cursor (into the "Print to file" PDF); with
// no work window that takes it, Paste is greyed.

#include "racedb/race_windows.h"
#include "support/gui/real_keys_helpers.h"
#include "support/pdf_test_helpers.h"
#include "support/scoped_install.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "server/server_tls.h"
#include "client/core/client_settings.h"
#include "ui/base/child.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/client/client_race_windows.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/base/edit_box.h"
#include "ui/racedb/results_editor_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <wx/aui/auibar.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

// The fixture starts a served race that holds a template and connects a workstation window to it,
// so a test begins with the race open. The test moves the results editor's cursor with real keys,
// sends Paste as a tool event and reads the text back from the PDF.
class ClientResultsPasteWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        // The instance is shared by the whole process, and the test ends by expecting no boxes, so
        // any left from before must go.
        ui::HeadlessUi::instance().reset();
        // The keyword in columns 1 to 19, the value from column 21.
        qvtest::writeFile(server / "INSTRES", "MESSAGE             Result\r\nFIELD               Name\r\n");
        ASSERT_TRUE(server.start());
        std::shared_ptr<ServerTls> tls = ServerTls::load(ServerTls::userFolder());
        ASSERT_TRUE(tls);
        // The key is the same host and port the window is given below; with the fingerprint pinned
        // there, no trust answer has to be scripted.
        ASSERT_TRUE(pinFingerprint("127.0.0.1:" + std::to_string(server.port()), tls->fingerprint()));
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
        frame->Show();
        // This must exist before SetupWindow, whose connect dialog waits for the Return.
        ModalAnswers answers({ModalAnswers::keys("Return")}, 20s);
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << frame->GetTitle();
    }
    void TearDown() override {
        // The weak reference is null if the window has already gone. Destroy only queues a
        // top-level window for deletion, so the pump lets that happen.
        if (frame) frame->Destroy();
        pump();
    }
    wxAuiToolBar* tools() { return dynamic_cast<wxAuiToolBar*>(frame->dockManager().GetPane("Toolbar").window); }
    bool pasteEnabled() {
        // This runs the enablers now instead of at the next idle, so the state read is current.
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return tools()->GetToolEnabled(CM_EDIT_PASTE);
    }
    // The tool bar's Paste button, as a click on it sends it.
    void clickPaste() {
        wxCommandEvent paste(wxEVT_TOOL, CM_EDIT_PASTE);
        paste.SetEventObject(tools());
        tools()->ProcessWindowEvent(paste);
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    qvtest::TempDir out;
    // Declared after the folder because its value uses that path.
    qvtest::ScopedSetting toFile{"Print to file", (out / "printed.pdf").string()};
    wxWeakRef<MainFrame> frame;
};

TEST_F(ClientResultsPasteWithRealKeys, PastePrintsTheServersTemplateForTheEntryAtTheCursor) {
    ASSERT_NE(tools(), nullptr) << "the workstation has no \"Toolbar\"";
    EXPECT_FALSE(pasteEnabled()) << "no work window takes Paste";
    Child* child = qvtest::openResultsEditor(*frame, 2);  // the 5K: JOHN SMITH, MARY JONES, BOB ADAMS
    ASSERT_NE(child, nullptr);
    auto* editor = dynamic_cast<ResultsEditorWindow*>(child->workWindow());
    ASSERT_NE(editor, nullptr);
    qvtest::focusForKeys(*editor);
    ASSERT_TRUE(waitUntil([&] { return editor->paintedRows() > 0 && qvtest::holdsKeys(*editor); }, 10s));
    // The second place.
    ASSERT_TRUE(qvtest::pressKeysAndWait("ctrl+Home Down"));
    // The cursor counts from 0: ctrl+Home gives 0 and Down gives 1, which is MARY JONES.
    ASSERT_TRUE(waitUntil([&] { return editor->model().cursor() == 1; }, 10s));
    EXPECT_TRUE(pasteEnabled());
    clickPaste();
    const std::filesystem::path pdf = out / "printed.pdf";
    ASSERT_TRUE(waitUntil(
        [&] {
            std::error_code error;
            return std::filesystem::exists(pdf, error) && std::filesystem::file_size(pdf, error) > 0;
        },
        20s))
        << "nothing printed";
    std::string text;
    for (const std::string& page : pdftest::pageTexts(pdf.string())) text += page;
    // MESSAGE gives "Result" and FIELD the name; the first place would give JOHN SMITH instead.
    EXPECT_NE(text.find("Result MARY JONES"), std::string::npos) << text;
    // The streamed front() is evaluated only on failure, when there is a box to show.
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
}

}  // namespace

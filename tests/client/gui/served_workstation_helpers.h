#pragma once
// A workstation's main window logged on to a served race, as the client window tests start:
// the server's certificate pinned, the connect dialog answered with Return, and with a role
// the user "desk1" (password "Secret1") logs on with it.

#include "client/core/client_settings.h"
#include "core/protocol/role_record.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server/server_tls.h"
#include "support/gui/logon_answer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/base/child.h"
#include "ui/racedb/browse_window.h"
#include "ui/racedb/enter_window.h"
#include "ui/racedb/results_editor_frame.h"
#include "ui/racedb/results_editor_window.h"
#include "ui/base/edit_box.h"
#include "ui/workspace.h"
#include "racedb/event_choices.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qvtest {

// Starts the server and opens `frame` on its race; the test fails when the race does not
// open within 30 s. `answers` keeps the dialog answers alive while they are used.
inline void serveWorkstation(ServedRace& server, const std::optional<protocol::RoleRecord>& role,
                             MainFrame*& frame, std::unique_ptr<ModalAnswers>& answers) {
    using namespace std::chrono_literals;
    if (role) {
        writeFile(server / "QVClients.xml", clientsFileText({{"desk1", hashPassword("Secret1", 1000), role->name}}));
        writeFile(server / "QVRoles.xml", rolesFileText({*role}));
    }
    ASSERT_TRUE(server.start());
    std::shared_ptr<ServerTls> tls = ServerTls::load(ServerTls::userFolder());
    ASSERT_TRUE(tls);
    ASSERT_TRUE(pinFingerprint("127.0.0.1:" + std::to_string(server.port()), tls->fingerprint()));
    ConnectStart start;
    start.address = "127.0.0.1";
    start.port = server.port();
    frame = makeWorkstationWindow(start);
    frame->Show();
    std::vector<ModalAnswers::Answer> steps{ModalAnswers::keys("Return")};
    if (role) steps.push_back(logonAnswer("desk1", "Secret1"));
    answers = std::make_unique<ModalAnswers>(std::move(steps), 20s);
    workstationOf(frame)->SetupWindow();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!workstationOf(frame)->raceOpen() && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(1);
    }
    ASSERT_TRUE(workstationOf(frame)->raceOpen()) << frame->GetTitle();
}

// The fixture of a test of the workstation's main window on a served race: the headless boxes
// cleared before, the window destroyed after. The test opens the window on the race with
// serveWorkstation(server, role, frame, answers).
class ServedWorkstationTest : public WxTest {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }
    ScopedCacheFolder cache;
    ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<ModalAnswers> answers;
};

// Pumps the window's events until the condition holds; false after the deadline.
inline bool pumpedUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

// The results editor of the event at the list position (from 1), opened as the editor's own
// requests open it (the main window's Workspace); null when none opened.
inline Child* openResultsEditor(MainFrame& frame, int position) {
    frame.workspace()->openResults(0, position);
    EventResults* event = resultsEditorPick(raceEvents().all(), position).event;
    return event ? event->editorWindow() : nullptr;
}

// The results editor the workstation's window shows; null when none.
inline ResultsEditorWindow* shownResultsEditor(MainFrame& frame) {
    for (wxWindow* parent : {static_cast<wxWindow*>(&frame), static_cast<wxWindow*>(frame.GetClientWindow())})
        if (parent)
            for (wxWindow* w : parent->GetChildren())
                if (auto* child = dynamic_cast<Child*>(w))
                    if (auto* e = dynamic_cast<ResultsEditorWindow*>(child->workWindow()); e && e->IsShown())
                        return e;
    return nullptr;
}

// R in the race window, then the 5K (the second event) from the events pop-up, whose own loop
// takes its keys from a timer: the editor sized 900 by 600, its command line holding the
// keys; null when it did not open so.
inline ResultsEditorWindow* openFiveKEditorByKeys(MainFrame& frame) {
    using namespace std::chrono_literals;
    focusForKeys(frame);
    if (!pumpedUntil([&] { return holdsKeys(frame); }, 10s)) return nullptr;
    KeysFromTimer choose("Down Down Return");
    pressKeys("r");
    ResultsEditorWindow* e = nullptr;
    if (!pumpedUntil([&] { return (e = shownResultsEditor(frame)) != nullptr; }, 10s)) return nullptr;
    e->GetParent()->SetSize(900, 600);
    focusForKeys(*e);
    const bool ready = pumpedUntil(
        [&] { return e->paintedRows() > 0 && holdsKeys(*e) && wxWindow::FindFocus() == e->commandLine(); }, 10s);
    return ready ? e : nullptr;
}

// The main window's database browser while it is open; null otherwise.
inline BrowseWindow* databaseBrowser(MainFrame& frame) {
    Child* child = frame.workspace()->databaseBrowser();
    return child ? dynamic_cast<BrowseWindow*>(child->workWindow()) : nullptr;
}

// E typed into the race window: the data-entry window it opened, holding the keys, with its
// first field focused; null when none opened.
inline EnterWindow* openEntryByKey(MainFrame& frame) {
    using namespace std::chrono_literals;
    focusForKeys(frame);
    if (!pumpedUntil([&] { return holdsKeys(frame); }, 10s)) return nullptr;
    pressKeys("e");
    if (!pumpedUntil([] { return EnterWindow::current() != nullptr; }, 10s)) return nullptr;
    EnterWindow* window = EnterWindow::current();
    focusForKeys(*window);
    if (!pumpedUntil([&] { return holdsKeys(*window); }, 10s)) return nullptr;
    window->model().focusFirstField();
    return window;
}

}  // namespace qvtest

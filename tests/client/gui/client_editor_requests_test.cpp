// An open results editor on a workstation asks the server only when something may have
// changed: the repaints of an idle editor (exposes, the command line's caret) draw what the
// last read found. The workstation's bytes pass a relay that counts its TLS records, one for
// each request it sends.

#include "client/core/client_settings.h"
#include "core/settings.h"
#include "server/server_tls.h"
#include "support/scripted_server_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "ui/base/child.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/racedb/results_editor_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

// The application-data records in a TLS stream from its start (a partial last one left out).
size_t applicationRecords(const std::string& stream) {
    size_t n = 0, at = 0;
    while (at + 5 <= stream.size()) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(stream[at + i]); };
        const size_t length = (static_cast<size_t>(byte(3)) << 8) | byte(4);
        if (at + 5 + length > stream.size()) break;
        if (byte(0) == 23) ++n;
        at += 5 + length;
    }
    return n;
}

class ClientEditorRequests : public qvtest::WxTest {
protected:
    void SetUp() override {
        saved_ = Settings;
        ui::HeadlessUi::instance().reset();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
        Settings = saved_;
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    ProgramSettings saved_;
};

TEST_F(ClientEditorRequests, AnIdleEditorRepaintsWithoutAskingTheServerAgain) {
    ASSERT_TRUE(server.start());
    qvtest::Relay relay(server.port());
    std::shared_ptr<ServerTls> tls = ServerTls::load(ServerTls::userFolder());
    ASSERT_TRUE(tls);
    ASSERT_TRUE(pinFingerprint("127.0.0.1:" + std::to_string(relay.port()), tls->fingerprint()));
    frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", relay.port(), "", 10});
    frame->Show();
    ModalAnswers connect({ModalAnswers::keys("Return")}, 20s);
    workstationOf(frame)->SetupWindow();
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s));
    Settings.autoRefresh = true;
    ASSERT_NE(qvtest::openResultsEditor(*frame, 2), nullptr);
    ResultsEditorWindow* editor = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* child = dynamic_cast<Child*>(frame->GetActiveChild());
            editor = child ? dynamic_cast<ResultsEditorWindow*>(child->workWindow()) : nullptr;
            return editor && editor->paintings() > 0;
        },
        10s));
    waitUntil([] { return false; }, 1s);

    // Thirty repaints nobody asked for, ten a second (longer on a busy machine).
    const int paintedBefore = editor->paintings();
    const size_t before = applicationRecords(relay.sent());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) {
        editor->Refresh();
        editor->Update();
        waitUntil([] { return false; }, 100ms);
    }
    const size_t requests = applicationRecords(relay.sent()) - before;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(editor->paintings() - paintedBefore, 15) << "the editor repainted";
    // The refresh's two counts a second (and a ping at most), none for a repaint.
    EXPECT_LE(requests, 3u * static_cast<size_t>(seconds.count() + 1))
        << "requests in " << seconds.count() << " s of an idle editor";
    EXPECT_TRUE(workstationOf(frame)->raceOpen());
}

}  // namespace

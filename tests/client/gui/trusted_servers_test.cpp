// Tools > "Trusted servers ..." with real keys: the servers the workstation trusts are listed
// with their fingerprints; Forget, once confirmed, removes the selected one only, and the next
// connection to it asks again whether to trust it.

#include "client/gui/served_workstation_helpers.h"
#include "ui/client/trusted_servers_dialog.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

using TrustedServersWithRealKeys = qvtest::ServedWorkstationTest;

TEST_F(TrustedServersWithRealKeys, ForgettingAServerMakesTheNextConnectionAskAgain) {
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    const std::string served = "127.0.0.1:" + std::to_string(server.port());
    const std::string fingerprint = pinnedFingerprint(served);
    ASSERT_FALSE(fingerprint.empty());
    ASSERT_TRUE(pinFingerprint("10.0.0.9:5000", "AA:BB"));
    wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
    frame->ProcessWindowEvent(close);
    ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s));

    std::vector<std::string> rows;
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // "Forget the certificate of ...?"
    qvtest::ModalAnswers forget({[&](wxDialog& d) {
        auto* list = dynamic_cast<wxListBox*>(d.FindWindow(TrustedServersDialog::IDC_SERVERS));
        ASSERT_NE(list, nullptr);
        for (unsigned i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetString(i).ToStdString());
        // The served server's row, then Forget.
        int row = list->FindString(served + "  " + fingerprint);
        ASSERT_NE(row, wxNOT_FOUND);
        std::string keys = "Home";
        for (int i = 0; i < row; ++i) keys += " Down";
        ASSERT_TRUE(qvtest::pressKeysAndWait(keys));
        ASSERT_EQ(list->GetSelection(), row);
        ASSERT_TRUE(qvtest::pressKeysAndWait("Tab space"));
        ASSERT_TRUE(qvtest::pressKeysAndWait("Escape"));
    }});
    wxCommandEvent open(wxEVT_MENU, Workstation::CM_TRUSTED_SERVERS);
    frame->ProcessWindowEvent(open);
    EXPECT_EQ(forget.answered(), 1);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(pinnedFingerprint(served), "") << "the served server is forgotten";
    EXPECT_EQ(pinnedFingerprint("10.0.0.9:5000"), "AA:BB") << "the other stays";

    // The next connection asks again.
    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    wxCommandEvent connect(wxEVT_MENU, Workstation::CM_CONNECT);
    frame->ProcessWindowEvent(connect);
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s));
    const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().text.find("is new to this workstation"), std::string::npos) << boxes.front().text;
    EXPECT_EQ(pinnedFingerprint(served), fingerprint);
}

}  // namespace

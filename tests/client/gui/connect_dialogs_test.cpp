// The connect and logon dialogs with real keys: the connect dialog refuses a port that is no
// number and keeps what was typed, the logon dialog offers the name confirmed last time and
// never keeps the password.

#include "client/core/client_settings.h"
#include "ui/client/connect_dialogs.h"
#include "core/message_boxes.h"
#include "platform/settings_store.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "support/gui/real_keys_helpers.h"

#include <gtest/gtest.h>

namespace {

using qvtest::ModalAnswers;

// The key names that type the text, one key a character.
std::string keysOf(const std::string& text) {
    // Joins the characters with single spaces, one key name each: "x5000" becomes "x 5 0 0 0". An
    // empty text gives an empty string.
    std::string keys;
    for (char c : text) {
        if (!keys.empty()) keys += ' ';
        keys += c;
    }
    return keys;
}

bool boxShown(const std::string& text) {
    for (const auto& box : ui::HeadlessUi::instance().boxes())
        if (box.text == text) return true;
    return false;
}

// Pumps events until the condition holds; false after 10 s.
bool pumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so one that already holds returns true without
    // pumping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // The dialog is served by this same thread: without yielding here it would handle no
        // events and the condition could not change.
        wxYield();
        wxMilliSleep(10);
    }
    return true;
}

class ConnectDialogsWithRealKeys : public qvtest::WxTest {
protected:
    // The headless host is one shared instance, so a box left by an earlier test could otherwise
    // satisfy boxShown.
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
};

TEST_F(ConnectDialogsWithRealKeys, TheConnectDialogWantsAnAddressAndAPortThatIsANumber) {
    std::string address = "10.0.0.5";
    int port = 4000;
    // Set up before ShowModal, which returns only once the dialog is closed; the lambda works the
    // open dialog meanwhile.
    ModalAnswers answers({[](wxDialog& d) {
        ModalAnswers::typeInto("port", keysOf("x5000"))(d);
        ASSERT_TRUE(qvtest::pressKeysAndWait("Return"));
        EXPECT_TRUE(pumpUntil([] {
            return boxShown("Address and port must be set\nbefore connection can be attempted");
        }));
        EXPECT_TRUE(d.IsShown()) << "the dialog stays open";
        // Text after the digits is tolerated: "5000x" ends as port 5000 below, while "x5000" was
        // refused.
        ModalAnswers::typeInto("port", keysOf("5000x"))(d);
        ASSERT_TRUE(qvtest::pressKeysAndWait("Return"));
    }});
    ConnectDialog dialog(nullptr, address, port);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(answers.answered(), 1);
    EXPECT_EQ(port, 5000);
    EXPECT_EQ(address, "10.0.0.5");

    // Cancelled after the warning: what was typed stays in memory.
    ui::HeadlessUi::instance().reset();
    ModalAnswers cancelled({[](wxDialog& d) {
        // One BackSpace has to empty the whole address, so this relies on the field's text being
        // selected when the key arrives.
        ModalAnswers::typeInto("address", "BackSpace")(d);
        ASSERT_TRUE(qvtest::pressKeysAndWait("Return"));
        // Waiting for just any box is enough only because the reset above dropped the first
        // dialog's warning.
        EXPECT_TRUE(pumpUntil([] { return !ui::HeadlessUi::instance().boxes().empty(); }));
        ASSERT_TRUE(qvtest::pressKeysAndWait("Escape"));
    }});
    ConnectDialog again(nullptr, address, port);
    EXPECT_EQ(again.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(address, "");
}

TEST_F(ConnectDialogsWithRealKeys, TheLogonDialogOffersTheLastNameAndKeepsNoPassword) {
    // The saved name differs from the one passed in, so the check of the login field tells which
    // of the two the dialog offers.
    ASSERT_TRUE(saveLogonName("desk7"));
    std::string name = "from-command";
    std::string password = "stale";
    ModalAnswers answers({[](wxDialog& d) {
        auto* login = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("login", &d));
        auto* secret = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("password", &d));
        ASSERT_TRUE(login && secret);
        EXPECT_EQ(login->GetValue(), "desk7");
        EXPECT_EQ(secret->GetValue(), "");
        EXPECT_TRUE(secret->HasFlag(wxTE_PASSWORD));
        // 16 characters typed: the box takes 15.
        ModalAnswers::typeInto("login", keysOf("abcdefghijklmnop"))(d);
        // The last character, p, is dropped, which leaves a to o. The wait lets the name arrive in
        // full before keys go to the next field.
        ASSERT_TRUE(pumpUntil([login] { return login->GetValue() == "abcdefghijklmno"; })) << login->GetValue();
        ModalAnswers::typeInto("password", keysOf("Secret1"))(d);
        // Return must not come before the last character, or the logon would be confirmed with
        // only part of the password.
        ASSERT_TRUE(pumpUntil([secret] { return secret->GetValue() == "Secret1"; }));
        ASSERT_TRUE(qvtest::pressKeysAndWait("Return"));
    }});
    LogonDialog dialog(nullptr, name, password);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(name, "abcdefghijklmno");
    EXPECT_EQ(password, "Secret1");
    EXPECT_EQ(savedLogonName(), "abcdefghijklmno");
    // Flushed first so that the file read next holds what the dialog saved.
    platform::SettingsStore::user().flush();
    const std::string stored = qvtest::readFile(platform::SettingsStore::userStorePath());
    EXPECT_EQ(stored.find("Secret1"), std::string::npos);
}

}  // namespace

// The text-message gateway's account, typed into "SMS Registration" from the Online menu:
// Enter stores the login and the password (the password outside the settings file), Esc
// stores nothing, and the dialog shows the stored login again next time (the password masked).

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/registry.h"
#include "platform/settings_store.h"
#include "support/test_support.h"
#include "ui/base/command_ids.h"
#include "ui/online/active_dialog.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>

namespace {

using qvtest::ModalAnswers;

std::string stored(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

class SmsLoginWithRealKeysTest : public qvtest::MainWindowTest {};

TEST_F(SmsLoginWithRealKeysTest, EnterStoresTheAccountAndEscapeKeepsIt) {
    workspace_->OpenRace(form());
    {
        ModalAnswers answers({ModalAnswers::keys("t i m e r Tab s 3 c r e t Return")});
        command(CM_SMS_SAVE_LOGIN);
        EXPECT_EQ(answers.answered(), 1);
        EXPECT_FALSE(answers.timedOut()) << "the dialog stayed open";
    }
    EXPECT_EQ(stored("SMS login"), "timer");
    EXPECT_EQ(stored("SMS password"), "s3cret");
    const std::string file = qvtest::readFile(registryStore().path());
    EXPECT_NE(file.find("timer"), std::string::npos) << file;
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << "the password is in the settings file";

    std::string shownLogin;
    bool masked = false;
    auto look = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<ActiveDialog&>(d);
        shownLogin = WxUiHost::fromWx(dialog.loginEdit()->GetValue());
        masked = dialog.passwordEdit()->HasFlag(wxTE_PASSWORD);
        ModalAnswers::keys("x y z Tab q Escape")(d);
    };
    {
        ModalAnswers answers({look});
        command(CM_SMS_SAVE_LOGIN);
        EXPECT_EQ(answers.answered(), 1);
        EXPECT_FALSE(answers.timedOut()) << "Esc left the dialog open";
    }
    EXPECT_EQ(shownLogin, "timer");
    EXPECT_TRUE(masked) << "the password is shown in the clear";
    EXPECT_EQ(stored("SMS login"), "timer") << "Esc stored the typing";
    EXPECT_EQ(stored("SMS password"), "s3cret");
}

}  // namespace

/*
 * Fills in the logon dialog by real key presses, which arrive some time after they are sent. The
 * answer therefore runs the event loop after each box until the control holds the whole text, and
 * only then goes on.
 */
#include "support/gui/logon_answer_helpers.h"

#include "support/wx_test_env.h"

#include <gtest/gtest.h>

namespace qvtest {

namespace {

// The window tests' wait, which lets events run meanwhile.
struct EventWait : WxTest {
    using WxTest::waitUntil;
};

}  // namespace

std::string keysFor(const std::string& text) {
    std::string keys;
    // Gives "ab1" as "a b 1", the separate key arguments that xdotool takes.
    for (char c : text) keys += (keys.empty() ? "" : " ") + std::string(1, c);
    return keys;
}

ModalAnswers::Answer logonAnswer(const std::string& name, const std::string& password) {
    return [name, password](wxDialog& d) {
        auto* login = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("login", &d));
        auto* secret = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("password", &d));
        ASSERT_TRUE(login && secret);
        ModalAnswers::typeInto("login", keysFor(name))(d);
        // Typing into the next box moves the focus at once; keys still on their way would land
        // there.
        ASSERT_TRUE(EventWait::waitUntil([&] { return login->GetValue() == name; }, std::chrono::seconds(10)));
        ModalAnswers::typeInto("password", keysFor(password))(d);
        ASSERT_TRUE(EventWait::waitUntil([&] { return secret->GetValue() == password; }, std::chrono::seconds(10)));
        pressKeys("Return");
    };
}

}  // namespace qvtest

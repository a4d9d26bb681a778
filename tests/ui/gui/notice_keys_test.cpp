// Esc pressed while a notice is up closes the notice and nothing else: not the results editor
// that has the keys, nor the race (the status screen's Esc asks to close it). The next Esc goes
// to that window again. Real keys on a bare X server, where the notice never takes the focus,
// and under a window manager, which gives the focus to what it chooses.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/gui/window_manager_helpers.h"

#include "core/race_state.h"
#include "ui/base/child.h"
#include "ui/base/edit_box.h"
#include "ui/base/notice_window.h"
#include "ui/base/wx_ui_host.h"
#include "ui/main_frame.h"
#include "ui/racedb/results_editor_window.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class NoticeEscTest : public qvtest::MainWindowTest {
protected:
    ResultsEditorWindow* resultsEditor() const {
        for (Child* child : frame_->children())
            if (auto* editor = dynamic_cast<ResultsEditorWindow*>(child->workWindow())) return editor;
        return nullptr;
    }

    // A notice comes up while the window has the keys; Esc closes it, the window stays as it
    // was and takes the next Esc.
    void escClosesOnlyTheNotice(wxWindow& keys, const char* where) {
        SCOPED_TRACE(where);
        // The display's focus on the window's top-level window, and the window's on the window
        // (on a top-level window: where it puts it).
        qvtest::focusForKeys(keys);
        ASSERT_TRUE(waitFor([&] {
            return qvtest::holdsKeys(keys) && (keys.IsTopLevel() || wxWindow::FindFocus() == &keys);
        })) << "the window has no key focus";
        headless().reset();
        WxUiHost::instance().showNotice("Quoravel", "Port is already in use. #3601");
        NoticeWindow* notices = WxUiHost::instance().noticeWindow();
        ASSERT_TRUE(waitFor([&] { return notices && notices->IsShown(); })) << "no notice";
        EXPECT_TRUE(pressAndWait("Escape", [&] { return !notices->IsShown(); }))
            << "Esc left the notice up; the notice has the keys: " << qvtest::holdsKeys(*notices);
        wait(300);
        EXPECT_TRUE(headless().boxes().empty()) << "Esc reached the window behind: " << headless().boxes().front().text;
        EXPECT_TRUE(raceState().raceOpen);
        EXPECT_EQ(notices->notices().size(), 0u);
    }

    // Both windows in turn: the status screen of the open race, then the results editor.
    void escOnEachWindow() {
        workspace_->OpenRace(form());
        pump();
        ASSERT_TRUE(raceState().raceOpen);
        escClosesOnlyTheNotice(*frame_, "the status screen");
        ASSERT_FALSE(HasFatalFailure());
        // The status screen takes the next Esc: it asks to close the race (answered Cancel).
        headless().scriptAnswer(ui::BoxAnswer::Cancel);
        EXPECT_TRUE(pressAndWait("Escape", [&] { return !headless().boxes().empty(); })) << "the next Esc went nowhere";

        workspace_->openResults(0, 2);
        ASSERT_TRUE(waitFor([&] { return resultsEditor() != nullptr; })) << "no results editor";
        escClosesOnlyTheNotice(*resultsEditor()->commandLine(), "the results editor");
        EXPECT_NE(resultsEditor(), nullptr) << "Esc closed the results editor";
        EXPECT_TRUE(pressAndWait("Escape", [&] { return resultsEditor() == nullptr; })) << "the next Esc went nowhere";
    }
};

class NoticeEscWithRealKeys : public NoticeEscTest {};

TEST_F(NoticeEscWithRealKeys, EscWhileANoticeIsUpClosesTheNoticeOnly) { escOnEachWindow(); }

class NoticeEscUnderWindowManagerWithRealKeys : public NoticeEscTest {
protected:
    qvtest::WindowManager wm_;
};

TEST_F(NoticeEscUnderWindowManagerWithRealKeys, EscWhileANoticeIsUpClosesTheNoticeOnly) {
    ASSERT_TRUE(wm_.running());
    escOnEachWindow();
}

}  // namespace

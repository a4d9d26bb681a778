// The online commands' worker: work that throws (a reply read past its checks) ends that
// command with a box saying so, never the program; the next command works as ever. A line the
// work shows for a moment is seen, however soon the work ends.

#include "download_window_helpers.h"
#include "support/wx_test_env.h"
#include "ui/online/online_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <json/json.h>
#include <wx/frame.h>

namespace {

class OnlineWorkerTest : public qvtest::WxTest {};

TEST_F(OnlineWorkerTest, WorkThatThrowsEndsWithABoxAndNotTheProgram) {
    ui::HeadlessUi::instance().reset();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "worker");
    const OnlineWork ended = runOnlineWork(frame, "Reading the race list", [](const std::atomic<bool>&) {
        const Json::Value id(1e19);
        (void)id.asInt64();  // jsoncpp throws: out of range
    });
    EXPECT_EQ(ended, OnlineWork::Failed);
    const auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Reading the race list stopped: an unexpected error ended the work", 0), 0u)
        << boxes[0].text;

    bool ran = false;
    EXPECT_EQ(runOnlineWork(frame, "Again", [&](const std::atomic<bool>&) { ran = true; }), OnlineWork::Done);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    frame->Destroy();
    pump();
}

// A refusal or a total told on the bottom line before the dialog's delay has run out: the
// dialog comes up at once, so the user reads it, and the work waits until it has been seen.
TEST_F(OnlineWorkerTest, ALineShownForAMomentIsSeenEvenWhenTheWorkEndsBeforeTheDialogsDelay) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "worker");
    qvtest::WaitLinesSeen seen;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runOnlineWork(frame, "Downloading",
                            [](WaitLines& lines, const std::atomic<bool>&) {
                                lines.bottom("Event not found");
                                lines.showFor(std::chrono::milliseconds(300));
                            }),
              OnlineWork::Done);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_NE(std::find(seen.bottoms.begin(), seen.bottoms.end(), "Event not found"), seen.bottoms.end());
    frame->Destroy();
    pump();
}

}  // namespace

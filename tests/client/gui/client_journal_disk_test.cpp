// The workstation's main window whose work folder is a small disk that is full when its race
// opens: the race waits for room for its files and opens by itself once some is made, but
// the read journal left by a workstation that died during an outage does not fit beside
// them. The timer is told in a notice and the status bar that the reads are not kept on
// this disk; the journal's reads and the row's new ones reach the real server (in a process
// of its own) from memory, each once; and once the disk has room the journal is on it again.

#include "client/core/client_settings.h"
#include "client/core/device_read_queue.h"
#include "client/core/workstation_reads.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "support/device_peer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/small_disk.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "served_workstation_helpers.h"
#include "timing/device_rows.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace client_journal_disk {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runner n's bib read at 10:00:00 plus n hundredths: each read known by its time.
std::string bibRead(int n) { return qvtest::openBibRead(qvtest::ServedRace::kFirstAddedBib + n, n); }

constexpr int kHeldReads = 40;  // read while the server is down
constexpr int kReads = 100;     // in all
// Room enough for the race's files, not for the journal written again beside its old self.
constexpr size_t kRoom = 128 * 1024;
constexpr size_t kJournalAtLeast = 4 * kRoom;

class WorkstationJournalOnAFullDisk : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        setSettingsProgram(SettingsProgram::Workstation);
        server.addRunners(kReads);
        ASSERT_TRUE(server.start());
        devicePort = qvtest::listenOnFirstDeviceRow();
        work = clientWorkFolder("127.0.0.1", server.port());
        fs::create_directories(work);
        disk = std::make_unique<qvtest::SmallDisk>(work, 2 << 20);
        if (!disk->mounted()) GTEST_SKIP() << disk->why();
    }
    void TearDown() override {
        closeWindow();
        disk.reset();
        setSettingsProgram(SettingsProgram::Server);
    }
    // The program started: its connect dialog answered, the new server trusted.
    void startWindow() {
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
        connect = std::make_unique<qvtest::ModalAnswers>(
            std::vector<qvtest::ModalAnswers::Answer>{qvtest::ModalAnswers::keys("Return")}, 20s);
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
        frame->Show();
        workstationOf(frame)->SetupWindow();
    }
    // The program's end; the read queue's worker ends with it.
    void closeWindow() {
        if (frame) frame->Destroy();
        pump();
        connect.reset();
        stopDeviceReadQueue();
    }
    bool raceOpenWithItsRow() { return frame && workstationOf(frame)->raceOpen() && deviceRows().size() == 1; }
    static int noticesWith(const std::string& text) {
        int n = 0;
        for (const auto& notice : ui::HeadlessUi::instance().notices()) n += notice.text.find(text) != std::string::npos;
        return n;
    }
    static std::string status() { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status); }
    // The race's read journal in the work folder; empty when there is none.
    fs::path journal() const {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(work, ec))
            if (e.path().filename().string().starts_with("reads-RUN5K-") && e.path().extension() == ".journal")
                return e.path();
        return {};
    }
    // The times the server's 5K holds, in order.
    static std::vector<int> storedTimes() {
        EventResults* fiveK = raceEvents().byName("5K");
        const int n = fiveK ? fiveK->getN_times() : 0;
        if (n <= 0) return {};
        std::vector<int> times = fiveK->getTimesInNewlyAllocatedArray(0, n).value_or(std::vector<int>{});
        std::sort(times.begin(), times.end());
        return times;
    }

    qvtest::SavedDeviceRows rows;
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    fs::path work;
    std::unique_ptr<qvtest::SmallDisk> disk;
    std::unique_ptr<qvtest::ModalAnswers> connect;
    wxWeakRef<MainFrame> frame;
    int devicePort = 0;
};

TEST_F(WorkstationJournalOnAFullDisk, ReadsGoToTheServerFromMemoryAndTheTimerIsTold) {
    // The first run: the race opens with room, and the server goes down.
    startWindow();
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return raceOpenWithItsRow(); }, 30s)) << "the race did not open";
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK && fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    // Saved: the server started again reads its results from its files.
    ASSERT_FALSE(fiveK->save()) << "the server did not save";
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(devicePort));
    server.kill();
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s)) << "the lost server was not found";
    // The row reads on into the journal: the reads, and blank lines that make it long.
    for (int n = 1; n <= kHeldReads; ++n) ASSERT_TRUE(device.send(bibRead(n)));
    std::string blankLines;
    for (int i = 0; i < 4096; ++i) blankLines += "\r\n";
    for (size_t sent = 0; sent < kJournalAtLeast; sent += blankLines.size()) ASSERT_TRUE(device.send(blankLines));
    std::error_code ec;
    ASSERT_TRUE(qvtest::pumpedUntil(
        [&] {
            return workstationReads().waiting() == kHeldReads && !journal().empty() &&
                   fs::file_size(journal(), ec) >= kJournalAtLeast;
        },
        20s))
        << workstationReads().waiting() << " reads wait";
    // The program dies there: what the journal holds then is what it left.
    const fs::path left = journal();
    const std::string kept = qvtest::readFile(left);
    closeWindow();
    device.close();
    qvtest::writeFile(left, kept);

    // The disk fills meanwhile, but for a spare file the timer can give up.
    qvtest::writeFile(work / "spare", std::string(kRoom, 's'));
    ASSERT_TRUE(disk->fill());
    ASSERT_TRUE(server.start());
    ui::HeadlessUi::instance().reset();
    startWindow();
    ASSERT_TRUE(qvtest::pumpedUntil([] { return noticesWith("The race's files could not be written") == 1; }, 30s))
        << "the full disk was not told; the status bar says \"" << status() << "\"";
    EXPECT_FALSE(workstationOf(frame)->raceOpen());
    // Room for the race's files: the race opens by itself, its journal does not fit.
    fs::remove(work / "spare");
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return raceOpenWithItsRow(); }, 30s)) << "the race did not open once it had room";
    ASSERT_TRUE(qvtest::pumpedUntil([] { return noticesWith("are not kept on this workstation's disk") == 1; }, 10s))
        << "the timer was not told; the status bar says \"" << status() << "\"";
    EXPECT_EQ(qvtest::readFile(left), kept) << "the journal left was changed on the full disk";

    // The journal's reads and the row's new ones reach the server from memory, each once.
    ASSERT_TRUE(device.connectTo(devicePort));
    for (int n = kHeldReads + 1; n <= kReads; ++n) ASSERT_TRUE(device.send(bibRead(n)));
    std::vector<int> expected;
    for (int n = 1; n <= kReads; ++n) expected.push_back(3600000 + n);
    EXPECT_TRUE(qvtest::pumpedUntil([&] { return storedTimes().size() >= expected.size() && workstationReads().waiting() == 0; }, 30s))
        << storedTimes().size() << " stored, " << workstationReads().waiting() << " wait";
    EXPECT_EQ(storedTimes(), expected) << "every read once";
    EXPECT_FALSE(workstationReads().checkKeptOnDisk());

    // With room again the journal is on the disk, and the status bar says so.
    disk->release();
    EXPECT_TRUE(qvtest::pumpedUntil([] { return status() == "The device reads are kept on this workstation's disk again"; }, 10s))
        << "the status bar says \"" << status() << "\"";
    EXPECT_EQ(noticesWith("are not kept on this workstation's disk"), 1);
}

}  // namespace client_journal_disk

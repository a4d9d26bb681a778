// The results editor's commands to its bound device row reach the device: a ChampionChip
// command typed in the editor goes out on the row's serial line.
#include "core/device_table.h"
#include "core/ui_host.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "serial_peer_helpers.h"
#include "timing/device_rows.h"
#include "timing/results_editor_device_link.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ResultsEditorDevice, ChampionChipCommandGoesToTheBoundRow) {
    qvtest::TimingRace race;
    race.addEvent("Start");
    race.addEvent("Finish");
    EventResults* finish = race.event("Finish");
    ASSERT_NE(finish, nullptr);

    // Without a row the editor says a port must be opened.
    EXPECT_EQ(resultsEditorDevice(*finish), nullptr);
    ResultsEditorModel editor(*finish, 0);
    ASSERT_TRUE(editor.setup());
    editor.command(EditorCommand::ChampionChipCommand);
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text,
              "A serial port must be opened for communication with the Chip system");

    qvtest::SerialPeer peer;
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_CHAMPIONCHIP, "2", error)) << error;
    std::unique_ptr<ResultsEditorDevice> device = resultsEditorDevice(*finish);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->kind(), ResultsEditorDevice::Kind::ChampionChip);
    editor.bindDevice(device.get());
    ui::HeadlessUi::instance().scriptInput(std::string("R"));
    editor.command(EditorCommand::ChampionChipCommand);
    EXPECT_EQ(peer.receiveUntil("\r", 3s), "R\r");
    EXPECT_EQ(ResultsEditorModel::chipCommandText(), "R");

    // A row that stops is no longer used.
    deviceRows().clear();
    ui::HeadlessUi::instance().scriptInput(std::string("R"));
    editor.command(EditorCommand::ChampionChipCommand);
    editor.closing();
}

}  // namespace

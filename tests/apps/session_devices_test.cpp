// Device rows started with the race ("Auto enable timer") and stopped before it is freed; the
// question whether to keep the race's location mapping comes with the opening, before them.

#include "apps/qvserver/server_wiring.h"
#include "support/device_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"

#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool connects(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = qvtest::loopbackAddress(port);
    bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

// The listening thread starts on its own; it gets three seconds.
bool connectsSoon(int port) {
    for (int i = 0; i < 300; ++i) {
        if (connects(port)) return true;
        ::usleep(10000);
    }
    return false;
}

// A listening "Quoravel Open" row on the port, started with the race ("Auto enable timer").
void openRowWithTheRace(int port) {
    Settings.autoEnableTimer = true;
    Settings.deviceRows[1].port = port;
    Settings.deviceRows[1].tcp = 1;
    Settings.deviceRows[1].device = DEV_OPEN_INTERFACE;
    Settings.deviceRows[1].started = true;
}

TEST(SessionDevices, RowsStartWithTheRaceAndStopBeforeItIsFreed) {
    qvtest::SessionRace race;
    wireServerEngine();
    const int port = qvtest::freeTcpPort();
    openRowWithTheRace(port);
    ASSERT_TRUE(race.open());
    ASSERT_EQ(deviceRows().size(), 1);
    EXPECT_TRUE(connectsSoon(port));

    race.close();
    EXPECT_EQ(deviceRows().size(), 0);
    EXPECT_FALSE(connects(port));
    EXPECT_EQ(eventList, nullptr);
}

// The headless host, noting how many device rows ran when each box came up.
class RowsAtBoxes : public ui::HeadlessUi {
public:
    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override {
        rowsAtBoxes.push_back(deviceRows().size());
        return HeadlessUi::showMessageBox(kind, caption, text);
    }
    std::vector<int> rowsAtBoxes;
};

TEST(SessionDevices, TheMappingFileIsAskedAboutWhenTheRaceOpensBeforeItsDevicesStart) {
    struct Case {
        const char* name;
        ui::BoxAnswer answer;
        std::string mappingAfter;
        size_t storedAtOnce;  // reads of MAT9 stored without a question
    };
    const Case cases[] = {
        {"Yes keeps it", ui::BoxAnswer::Yes, "MAT9=5K\n", 1},
        {"No empties it", ui::BoxAnswer::No, "", 0},
    };
    const ProgramSettings saved = Settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::SessionRace race;
        wireServerEngine();
        qvtest::writeFile(race / "events_mapping.ini", "MAT9=5K\n");
        const int port = qvtest::freeTcpPort();
        openRowWithTheRace(port);
        RowsAtBoxes ui;
        ui.scriptAnswer(c.answer);
        ui::installUiHost(&ui);
        struct Uninstall {
            ~Uninstall() { ui::installUiHost(nullptr); }
        } uninstall;
        ASSERT_TRUE(race.open());
        ASSERT_EQ(ui.boxes().size(), 1u);
        EXPECT_NE(ui.boxes()[0].text.find("MAT9=5K\r\n---------------------\r\nDo you want to use this event's "
                                          "mapping file?"),
                  std::string::npos)
            << ui.boxes()[0].text;
        EXPECT_EQ(ui.rowsAtBoxes, (std::vector<int>{0})) << "asked before the device rows started";
        EXPECT_EQ(qvtest::readFile(race / "events_mapping.ini"), c.mappingAfter);

        // A read of the mapped mat waits for nothing; without the mapping it is not the 5K's.
        EventResults* fiveK = findResdefByName("5K");
        ASSERT_NE(fiveK, nullptr);
        const int before = fiveK->getN_bibs();
        qvtest::DevicePeer device;
        ASSERT_TRUE(device.connectTo(port));
        ASSERT_TRUE(device.send("QVBI,9001,10:00:01,MAT9\r"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(c.storedAtOnce ? 10 : 1);
        long tick = 1;
        while (std::chrono::steady_clock::now() < end && fiveK->getN_bibs() == before) {
            pollDeviceRows(tick++);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(static_cast<size_t>(fiveK->getN_bibs() - before), c.storedAtOnce);
        race.close();
    }
    Settings = saved;
}

}  // namespace

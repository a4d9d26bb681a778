#include "apps/qvclient/client_wiring.h"

#include "apps/part_check.h"

#include "client/core/client_race_parts.h"
#include "client/core/client_settings.h"
#include "client/core/device_read_queue.h"
#include "client/core/shared_resources.h"
#include "client/core/tcp_client.h"
#include "core/main_loop.h"
#include "core/program_parts.h"
#include "listing/display_read_failure.h"
#include "platform/sound.h"
#include "racedb/race_auto_save.h"
#include "racedb/race_parts.h"
#include "racedb/race_windows.h"
#include "timing/chip_converter.h"
#include "timing/device_rows.h"
#include "timing/device_ui.h"
#include "timing/read_arrival.h"
#include "ui/client/client_device_work.h"
#include "ui/client/client_listing_outputs.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/client/client_race_windows.h"
#include "ui/timing/keyboard_sink.h"
#include "ui/base/wx_sound_output.h"

#include <filesystem>
#include <memory>
#include <utility>

namespace {

// The workstation in its main window, wherever that stands among the top-level windows.
Workstation* clientMainWindow() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<MainFrame*>(w); frame && !frame->IsBeingDeleted())
            if (Workstation* workstation = workstationOf(frame)) return workstation;
    return nullptr;
}

TCPClient* mainWindowLink() {
    Workstation* frame = clientMainWindow();
    return frame ? frame->link() : nullptr;
}

// The desktop's sound, with the sounds the race open fetched from the server (into the
// workstation's own folder) standing in for those the program's folder lacks.
class ClientSoundOutput : public platform::SoundOutput {
public:
    bool playWave(const std::string& path) override {
        return WxSoundOutput::instance().playWave(workstationSoundFile(path).string());
    }
    void bell() override { WxSoundOutput::instance().bell(); }
};

// The workstation's part of the main loop: the server's race while it is open here, and the
// device rows and chip files whose reads go to the server. The loop's clock beats inside a
// person's box too; a box that the link's exchange showed on this thread (a question of a
// listing run on the server) holds the main link, and the rows' requests go on the link's
// clock connection meanwhile, so that no exchange is started inside another. Only without a
// clock connection do the reads wait in the rows until that exchange is over.
class ClientProgramParts : public ProgramParts {
public:
    // The device rows' parser converts transponder codes on the workstation too.
    void loadChipConverter() override { (void)::loadChipConverter(); }
    bool raceOpen() override {
        Workstation* frame = clientMainWindow();
        return frame && frame->raceOpen();
    }
    // The rows' poll is the workstation's device work (ui/client/client_device_work.h).
    void pollDevices(long tick) override { ClientDeviceWork::pollRows(mainWindowLink(), tick); }
    bool takeQueuedReads() override { return ClientDeviceWork::takeQueuedReads(mainWindowLink()); }
    void pollDevicesWithoutRace() override { ClientDeviceWork::pollRowsWithoutRace(); }
    // "ChampionChip auto-load": the events' chip files on this workstation, their reads stored
    // on the server like a row's.
    void loadAutoChipFiles() override {
        if (ClientDeviceWork::linkFree(mainWindowLink())) ::loadAutoChipFiles();
    }
    void stopDevices() override { stopDeviceRows(); }
    int deviceRowCount() override { return static_cast<int>(deviceRows().size()); }
    // The status screen's figures of the server's race.
    void showRaceFigures() override {
        if (Workstation* frame = clientMainWindow()) frame->showRaceFigures();
    }
};

ClientSoundOutput clientSound;
ClientProgramParts clientParts;
ClientRaceParts clientRaceParts;
ClientRaceWindows clientRaceWindows;
ClientListingOutputs clientOutputs(mainWindowLink);

}  // namespace

MainFrame* makeWorkstationWindow(ConnectStart start) {
    return new MainFrame(std::make_unique<Workstation>(std::move(start)));
}

Workstation* workstationOf(const MainFrame* frame) { return frame ? dynamic_cast<Workstation*>(&frame->host()) : nullptr; }

void wireClientProgram() {
    // The main loop's work on the workstation: the server's race, its device rows and chip
    // files.
    programPartsSlot().install(&clientParts);
    // The workstation's device rows are polled on the UI thread, by the main loop's tick and as
    // soon as a device thread queued data: queued reads are parsed there at once, and their
    // stores go to the server through the read queue.
    setReadsQueuedWake([] {
        if (wxTheApp) wxTheApp->CallAfter([] { (void)mainLoop().takeQueuedReads(); });
    });
    // The devices' part of the race: the location mapping the race open loaded from the
    // server, its question, and the chip-line parser of chip files (the rows themselves start
    // from the main window).
    racePartsSlot().install(&clientRaceParts);
    // A device's new location asks for its event on the window thread; the data-entry
    // window's instant prints are made and printed on this workstation.
    raceWindowsSlot().install(&clientRaceWindows);
    // What the devices ask of the windows: typing into the focused window, the data-entry fields.
    installDeviceUi(&WxDeviceUi::instance());
    // The output of a listing the server ran goes to this workstation's printer and programs;
    // its text messages go to the server.
    listingOutputsSlot().install(&clientOutputs);
    // The beeps and sirens of boxes and windows.
    platform::installSoundOutput(&clientSound);
    // A board or announcer whose request failed on the link closes the race.
    setDisplayReadFailedHook([] {
        if (Workstation* frame = clientMainWindow()) frame->displayReadFailed();
    });
}

void unwireClientProgram() {
    setDisplayReadFailedHook(nullptr);
    platform::installSoundOutput(nullptr);
    installDeviceUi(nullptr);
    raceWindowsSlot().install(nullptr);
    racePartsSlot().install(nullptr);
    setReadsQueuedWake(nullptr);
    listingOutputsSlot().install(nullptr);
    programPartsSlot().install(nullptr);
}

std::vector<std::string> missingClientParts() {
    const bool race = installedAs<ClientRaceParts>(racePartsSlot());
    const bool windows = installedAs<ClientRaceWindows>(raceWindowsSlot());
    const bool outputs = installedAs<ClientListingOutputs>(listingOutputsSlot());
    const bool parts = installedAs<ClientProgramParts>(programPartsSlot());
    const PartCheck checks[] = {
        {"ProgramParts", parts},
        QV_PART(ClientProgramParts, ProgramParts, loadChipConverter),
        QV_PART(ClientProgramParts, ProgramParts, raceOpen),
        QV_PART(ClientProgramParts, ProgramParts, pollDevices),
        QV_PART(ClientProgramParts, ProgramParts, takeQueuedReads),
        QV_PART(ClientProgramParts, ProgramParts, pollDevicesWithoutRace),
        QV_PART(ClientProgramParts, ProgramParts, loadAutoChipFiles),
        QV_PART(ClientProgramParts, ProgramParts, stopDevices),
        QV_PART(ClientProgramParts, ProgramParts, deviceRowCount),
        QV_PART(ClientProgramParts, ProgramParts, showRaceFigures),
        {"RaceParts", race},
        QV_PART(ClientRaceParts, RaceParts, startDevices),
        QV_PART(ClientRaceParts, RaceParts, locationMapping),
        QV_PART(ClientRaceParts, RaceParts, mappingQuestion),
        QV_PART(ClientRaceParts, RaceParts, parseChipLine),
        QV_PART(ClientRaceParts, RaceParts, appliesPreEventRules),
        QV_PART(ClientRaceParts, RaceParts, showsTransferWait),
        QV_PART(ClientRaceParts, DeviceRaceParts, keepMappingFileAtOpen),
        {"RaceWindows", windows},
        QV_PART(ClientRaceWindows, RaceWindows, instantPrint),
        QV_PART(ClientRaceWindows, RaceWindows, askAboutLocation),
        {"ListingOutputs", outputs},
        QV_PART(ClientListingOutputs, ListingOutputs, preview),
        QV_PART(ClientListingOutputs, ListingOutputs, toEditor),
        QV_PART(ClientListingOutputs, ListingOutputs, toBrowser),
        QV_PART(ClientListingOutputs, ListingOutputs, toCom),
        QV_PART(ClientListingOutputs, ListingOutputs, print),
        QV_PART(ClientListingOutputs, ListingOutputs, printLabel),
        QV_PART(ClientListingOutputs, ListingOutputs, sendTexts),
        {"DeviceUi", &deviceUi() == &WxDeviceUi::instance()},
        {"SoundOutput", platform::soundOutput() == &clientSound},
        {"ReadsQueuedWake", readsQueuedWakeSet()},
        {"DisplayReadFailedHook", displayReadFailedHookSet()},
    };
    return missingOf(checks);
}

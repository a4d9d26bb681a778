// The workstation's chip options under Tools: "&Auto Load" of the events' chip files, where
// chip reads go (the chip-read mode, one of five) and whether they name the runner by bib or by
// chip. Always enabled; the marks follow the settings.

#include "core/settings.h"
#include "timing/chip_read_routing.h"
#include "ui/client/workstation.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"

namespace {

struct ChipModeItem {
    int id;
    const char* text;
    int mode;
};

constexpr ChipModeItem kChipModeItems[] = {
    {CM_CHIP_TO_RESULTS, "&To results", CHIP_TO_RESULTS},
    {CM_CHIP_INSERT_AUTO_SAVE, "Insert Chip - Auto save", CHIP_INSERT_AUTO},
    {CM_CHIP_INSERT_MANUAL_SAVE, "Insert Chip - Manual save", CHIP_INSERT_MANUAL},
    {CM_CHIP_TO_KEYBOARD, "&Chip to keyboard", CHIP_TO_KEYBOARD},
    {CM_CHIP_TO_KEYBOARD_AND_RESULTS, "Chip to keyboard AND results", CHIP_TO_KEYBOARD_AND_RESULTS},
};

}  // namespace

wxMenu* Workstation::newChipOptionsMenu() {
    auto* chip = new wxMenu;
    chip->AppendCheckItem(CM_CHIP_AUTO_LOAD, "&Auto Load");
    chip->AppendSeparator();
    for (const ChipModeItem& item : kChipModeItems) chip->AppendCheckItem(item.id, item.text);
    chip->AppendSeparator();
    chip->AppendCheckItem(CM_CHIP_BIB_ID, "Bib ID");
    chip->AppendCheckItem(CM_CHIP_CHIP_ID, "Chip ID");
    return chip;
}

void Workstation::addChipOptions(CommandTable& table) {
    table.addOption(CM_CHIP_AUTO_LOAD, [this](CommandSite&) {
        Settings.championChipAutoLoad = !Settings.championChipAutoLoad;
        frame_->Refresh();
    }, [] { return Settings.championChipAutoLoad; });
    for (const ChipModeItem& item : kChipModeItems) {
        const int mode = item.mode;
        table.addOption(item.id, [this, mode](CommandSite&) {
            chipReadMode = mode;
            frame_->Refresh();
        }, [mode] { return chipReadMode == mode; });
    }
    for (const bool bib : {true, false}) {
        table.addOption(bib ? CM_CHIP_BIB_ID : CM_CHIP_CHIP_ID, [this, bib](CommandSite&) {
            Settings.useAmbBib = bib;
            frame_->Refresh();
        }, [bib] { return Settings.useAmbBib == bib; });
    }
}

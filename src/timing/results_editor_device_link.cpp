#include "timing/results_editor_device_link.h"

#include "timing/device_table.h"
#include "racedb/event_results.h"
#include "timing/device_rows.h"
#include "timing/race_events.h"

namespace {

// The families the results editor commands: the ChampionChip decoder, the Winning Time box and
// the AMB Elite.
bool commandedFromResults(int device) {
    return device == DEV_CHAMPIONCHIP || device == DEV_WINNING_TIME || device == DEV_AMB_ELITE;
}

// The first row of such a family whose event is "*" or the given one.
SerialIO* rowForResults(int eventNumber) {
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i) {
        SerialIO* r = rows.at(i);
        if ((r->event == 0 || r->event == eventNumber) && commandedFromResults(r->device)) return r;
    }
    return nullptr;
}

class RowLink : public ResultsEditorDevice {
public:
    RowLink(int eventNumber, int device) : eventNumber_(eventNumber), device_(device) {}

    Kind kind() const override {
        switch (device_) {
        case DEV_CHAMPIONCHIP: return Kind::ChampionChip;
        case DEV_WINNING_TIME: return Kind::WinningTime;
        case DEV_AMB_ELITE: return Kind::AmbElite;
        default: return Kind::Other;
        }
    }
    int deviceMode() const override {
        SerialIO* r = row();
        return r ? r->chipMode : 0;
    }
    void setDeviceMode(int mode) override {
        if (SerialIO* r = row()) r->chipMode = mode;
    }
    void sendChipCommand(const std::string& command) override {
        if (SerialIO* r = row()) r->send_chip_command(command.c_str());
    }
    void resendData() override {
        if (SerialIO* r = row()) r->wt_resend();
    }
    void setClock() override {
        if (SerialIO* r = row()) r->wt_set_clock();
    }

private:
    // The row as it runs now; null when it has stopped or changed its device.
    SerialIO* row() const {
        SerialIO* r = rowForResults(eventNumber_);
        return r && r->device == device_ ? r : nullptr;
    }

    int eventNumber_;
    int device_;
};

}  // namespace

std::unique_ptr<ResultsEditorDevice> resultsEditorDevice(EventResults& event) {
    const int number = eventNumberOf(&event);
    SerialIO* row = rowForResults(number);
    if (!row) return nullptr;
    return std::make_unique<RowLink>(number, row->device);
}

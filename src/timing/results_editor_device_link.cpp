#include "timing/results_editor_device_link.h"

#include "timing/device_table.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"
#include "timing/race_events.h"

namespace {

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
        SerialIO* r = deviceRows().findForResults(eventNumber_);
        return r && r->device == device_ ? r : nullptr;
    }

    int eventNumber_;
    int device_;
};

}  // namespace

std::unique_ptr<ResultsEditorDevice> resultsEditorDevice(EventResults& event) {
    const int number = eventNumberOf(&event);
    SerialIO* row = deviceRows().findForResults(number);
    if (!row) return nullptr;
    return std::make_unique<RowLink>(number, row->device);
}

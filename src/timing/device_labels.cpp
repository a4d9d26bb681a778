#include "timing/device_labels.h"

#include "core/settings.h"
#include "timing/device_table.h"

std::vector<std::string> deviceLabelsInUse() {
    std::vector<std::string> labels;
    for (int row = 0; row < kWorkstationDeviceRows; ++row) {
        const DeviceRowSettings& settings = Settings.deviceRows[static_cast<size_t>(row)];
        if (settings.port == 0) continue;
        for (const DeviceTableEntry& entry : DeviceTable)
            if (entry.code == settings.device) labels.emplace_back(entry.displayName);
    }
    return labels;
}

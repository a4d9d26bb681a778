#include "ui/base/product_pages.h"

#include "core/message_boxes.h"
#include "core/registry.h"
#include "platform/shell_open.h"

#include <string>

void openProductPage(const char* setting) {
    std::string address;
    if (openRegKey()) {
        readRegString(setting, address);
        closeRegKey();
    }
    if (address.empty()) {
        infoBox("Set \"%s\" in the settings", setting);
        return;
    }
    (void)platform::shellOpen(address);
}

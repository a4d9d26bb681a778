#include "ui/base/window_placement.h"

#include "core/registry.h"

#include <cstring>

void correctWindowPlacement(WindowAttr& a, int screenWidth, int screenHeight) {
    if (a.width() > screenWidth) a.width() = screenWidth;
    if (a.height() > screenHeight) a.height() = screenHeight;
    if (a.left() < 0 || a.left() > screenWidth) a.left() = 0;
    if (a.left() + a.width() > screenWidth) a.left() = screenWidth - a.width();
    if (a.top() + a.height() > screenHeight) a.top() = screenHeight - a.height();
    if (a.top() < 0 || a.top() > screenHeight) a.top() = 0;
}

bool readStartMaximized() {
    bool maximized = true;
    if (openRegKey()) {
        unsigned char flag = 1;
        if (readRegByte("Maximized", flag) && flag == 0) maximized = false;
        closeRegKey();
    }
    return maximized;
}

bool readWindowAttr(WindowAttr& attr) {
    bool ok = false;
    if (openRegKey()) {
        unsigned char bytes[40];
        uint32_t size = sizeof bytes;
        if (readRegBinary("Attr", bytes, size) && size == sizeof bytes) {
            std::memcpy(attr.fields.data(), bytes, sizeof bytes);
            ok = true;
        }
        closeRegKey();
    }
    return ok;
}

void writeWindowPlacement(const WindowAttr& attr, bool maximized) {
    if (!openRegKey()) return;
    writeRegBinary("Attr", attr.fields.data(), sizeof attr.fields);
    writeRegByte("Maximized", maximized ? 1 : 0);
    closeRegKey();
}

#include "timing/serial_io.h"

#include "timing/chip_read_routing.h"
#include "timing/device_table.h"

SerialIO::SerialIO() : readBuffer(new char[kReadBufferSize]()) {}

SerialIO::~SerialIO() {
    // Reads waiting for the user's answer outlive the row.
    keepHeldReads(chipDecoder);
    // The family's goodbye goes while the transport is open; the transport then ends its
    // threads and closes.
    family().stopping(*this);
    transport.reset();
}

DeviceFamily& SerialIO::family() const {
    if (!family_ || familyDevice_ != device) {
        family_ = makeDeviceFamily(device);
        familyDevice_ = device;
    }
    return *family_;
}

char* SerialIO::read(int& count, std::string* location, std::string* connectionName) {
    TakenRead taken;
    read(taken);
    count = taken.count;
    if (location) *location = taken.location;
    if (connectionName) *connectionName = taken.connectionName;
    return readBuffer.get();
}

char* SerialIO::read(TakenRead& taken) {
    taken = TakenRead{};
    char* buffer = readBuffer.get();
    buffer[0] = '\0';
    if (transport) transport->take(taken, buffer, readBufferSize);
    return buffer;
}

std::string SerialIO::describe() const {
    const char* name = deviceNameOfCode(device);
    std::string text = row >= 0 ? "device number " + std::to_string(row + 1) : std::string("the push button");
    return text + " (" + (name ? name : "device") + (isTcp ? ", TCP port " : ", port ") + std::to_string(port) + ")";
}

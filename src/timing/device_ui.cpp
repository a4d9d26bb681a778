/*
 * Chooses which window side the timing code talks to and supplies the two that need no windows.
 * deviceUi() prefers the silent one while a QuietDeviceUi lives, then the installed one, then the
 * headless one. The headless one answers from flags that its setters script and records what it is
 * asked to do; one mutex guards the flags and the record, so another thread may script or read
 * them meanwhile.
 */
#include "timing/device_ui.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<DeviceUi*> installed{nullptr};
// A count and not a flag, so that scopes may nest or overlap: the quiet ends when the last one is
// destroyed.
std::atomic<int> quietScopes{0};

// Types nothing, fills no field and shows no bytes.
class SilentDeviceUi : public DeviceUi {
public:
    void letWindowsRun(int) override {}
    bool focusWindowExists() override { return false; }
    void typeChar(char) override {}
    void sendEnter() override {}
    bool dataEntryOpen() override { return false; }
    bool setDataEntryField(int, const std::string&) override { return false; }
    void saveDataEntryRecord() override {}
    bool serialDebugOpen() override { return false; }
    void serialDebugChar(char) override {}
};

}  // namespace

// The choice is made anew at each call, so a reference kept from before a quiet scope still leads
// to the earlier window side.
DeviceUi& deviceUi() {
    static SilentDeviceUi silent;
    if (quietScopes.load() > 0) return silent;
    DeviceUi* ui = installed.load();
    return ui ? *ui : HeadlessDeviceUi::instance();
}

QuietDeviceUi::QuietDeviceUi() { ++quietScopes; }

QuietDeviceUi::~QuietDeviceUi() { --quietScopes; }

// Only the pointer is stored: the object must outlive its use, or null must be installed before it
// is destroyed.
void installDeviceUi(DeviceUi* ui) { installed = ui; }

HeadlessDeviceUi& HeadlessDeviceUi::instance() {
    static HeadlessDeviceUi ui;
    return ui;
}

void HeadlessDeviceUi::letWindowsRun(int milliseconds) {
    // Sleeps without taking the mutex, so the scripting calls are not held up; zero or less
    // returns at once.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool HeadlessDeviceUi::focusWindowExists() {
    std::lock_guard lock(mutex_);
    return focus_;
}

void HeadlessDeviceUi::typeChar(char c) {
    std::lock_guard lock(mutex_);
    // Without a focus window the character is dropped, not kept for later.
    if (focus_) typed_ += c;
}

void HeadlessDeviceUi::sendEnter() {
    std::lock_guard lock(mutex_);
    if (focus_) typed_ += '\n';
}

bool HeadlessDeviceUi::dataEntryOpen() {
    std::lock_guard lock(mutex_);
    return dataEntry_;
}

bool HeadlessDeviceUi::setDataEntryField(int fieldNumber, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!dataEntry_) return false;
    // Appended, not replaced: setting field 3 twice leaves two entries in the order of the calls.
    fields_.emplace_back(fieldNumber, text);
    return true;
}

void HeadlessDeviceUi::saveDataEntryRecord() {
    std::lock_guard lock(mutex_);
    if (dataEntry_) ++saves_;
}

bool HeadlessDeviceUi::serialDebugOpen() {
    std::lock_guard lock(mutex_);
    return serialDebug_;
}

void HeadlessDeviceUi::serialDebugChar(char c) {
    std::lock_guard lock(mutex_);
    // Recorded whether or not the debug window is scripted as open.
    debugText_ += c;
}

void HeadlessDeviceUi::setFocusWindow(bool exists) {
    std::lock_guard lock(mutex_);
    focus_ = exists;
}

void HeadlessDeviceUi::setDataEntryOpen(bool open) {
    std::lock_guard lock(mutex_);
    dataEntry_ = open;
}

void HeadlessDeviceUi::setSerialDebugOpen(bool open) {
    std::lock_guard lock(mutex_);
    serialDebug_ = open;
}

// Returns a copy made under the lock, so the caller's text does not change as typing goes on.
std::string HeadlessDeviceUi::typed() {
    std::lock_guard lock(mutex_);
    return typed_;
}

std::vector<std::pair<int, std::string>> HeadlessDeviceUi::fields() {
    std::lock_guard lock(mutex_);
    return fields_;
}

int HeadlessDeviceUi::saves() {
    std::lock_guard lock(mutex_);
    return saves_;
}

std::string HeadlessDeviceUi::serialDebugText() {
    std::lock_guard lock(mutex_);
    return debugText_;
}

// Clears the scripted flags as well as the record, so a focus or data-entry window has to be set
// again afterwards.
void HeadlessDeviceUi::reset() {
    std::lock_guard lock(mutex_);
    focus_ = dataEntry_ = serialDebug_ = false;
    typed_.clear();
    fields_.clear();
    saves_ = 0;
    debugText_.clear();
}

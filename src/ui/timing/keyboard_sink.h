#pragma once
// Where the keyboard side of the timing devices types: reads sent "to keyboard" and the
// bar-code scanners, card readers and keypads of data entry. The data-entry window is the
// sink while it is open; the devices' calls arrive on their poll thread and are carried over
// to the window thread here, so that no device thread touches a window.

#include "timing/device_ui.h"

#include <atomic>
#include <string>

class KeyboardSink {
public:
    virtual ~KeyboardSink() = default;
    // A character typed into the focused field, as a key would type it.
    virtual void typeKey(char c) = 0;
    // Enter in the focused field.
    virtual void enterKey() = 0;
    // The field of that entry number shows the text; false when there is no such field.
    virtual bool putFieldText(int fieldNumber, const std::string& text) = 0;
    // The record on the screen is saved (F12).
    virtual void saveScreen() = 0;
};

// The device interface of the window program: forwards to the open sink on the window
// thread. Installed by the main window while it exists.
class WxDeviceUi : public DeviceUi {
public:
    static WxDeviceUi& instance();
    // The sink opens and closes on the window thread.
    void setSink(KeyboardSink* sink);

    void letWindowsRun(int milliseconds) override;
    bool focusWindowExists() override;
    void typeChar(char c) override;
    void sendEnter() override;
    bool dataEntryOpen() override;
    bool setDataEntryField(int fieldNumber, const std::string& text) override;
    void saveDataEntryRecord() override;
    bool serialDebugOpen() override;
    void serialDebugChar(char c) override;

private:
    template <typename F>
    void onWindowThread(F&& work);

    KeyboardSink* sink_ = nullptr;  // window thread only
    std::atomic<bool> open_{false};
};

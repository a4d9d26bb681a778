#pragma once
// What the timing code needs of the windows beyond message boxes and status panes: letting
// window messages run while a device answers, typing into the window that has the keyboard
// focus, the fields of the data-entry window, and the serial-debug window. The window program
// installs its own at start; until then (and in tests) HeadlessDeviceUi records what it is asked.
// Called on the poll thread only.

#include <mutex>
#include <string>
#include <vector>

class DeviceUi {
public:
    virtual ~DeviceUi() = default;
    // Keeps the windows alive for the milliseconds.
    virtual void letWindowsRun(int milliseconds) = 0;
    // Typing: false when no window has the keyboard focus.
    virtual bool focusWindowExists() = 0;
    virtual void typeChar(char c) = 0;
    // The command 13 (Enter) to the focused window.
    virtual void sendEnter() = 0;
    // The data-entry window and the edit windows of its data fields (by field number).
    virtual bool dataEntryOpen() = 0;
    virtual bool setDataEntryField(int fieldNumber, const std::string& text) = 0;
    // Its save command ("F10: Save record").
    virtual void saveDataEntryRecord() = 0;
    // The "Serial IO Debug" window.
    virtual bool serialDebugOpen() = 0;
    virtual void serialDebugChar(char c) = 0;
};

DeviceUi& deviceUi();
// Not owned; null puts the headless one back.
void installDeviceUi(DeviceUi* ui);

// While one lives, deviceUi() answers as a window side that types nothing, fills no field and
// shows no bytes, whatever is installed (reads put back from the read journal).
class QuietDeviceUi {
public:
    QuietDeviceUi();
    ~QuietDeviceUi();
    QuietDeviceUi(const QuietDeviceUi&) = delete;
    QuietDeviceUi& operator=(const QuietDeviceUi&) = delete;
};

inline void letWindowsRun(int milliseconds) { deviceUi().letWindowsRun(milliseconds); }

class HeadlessDeviceUi : public DeviceUi {
public:
    static HeadlessDeviceUi& instance();

    void letWindowsRun(int milliseconds) override;
    bool focusWindowExists() override;
    void typeChar(char c) override;
    void sendEnter() override;
    bool dataEntryOpen() override;
    bool setDataEntryField(int fieldNumber, const std::string& text) override;
    void saveDataEntryRecord() override;
    bool serialDebugOpen() override;
    void serialDebugChar(char c) override;

    // Scripting and what was recorded.
    void setFocusWindow(bool exists);
    void setDataEntryOpen(bool open);
    void setSerialDebugOpen(bool open);
    std::string typed();  // characters typed, '\n' for each Enter
    std::vector<std::pair<int, std::string>> fields();
    int saves();
    std::string serialDebugText();
    void reset();

private:
    std::mutex mutex_;
    bool focus_ = false;
    bool dataEntry_ = false;
    bool serialDebug_ = false;
    std::string typed_;
    std::vector<std::pair<int, std::string>> fields_;
    int saves_ = 0;
    std::string debugText_;
};

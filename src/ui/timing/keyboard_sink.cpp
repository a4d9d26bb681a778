/*
 * Device calls are wrapped as closures and queued with CallAfter, so they return before their work
 * has run, and the sink is used on the window thread alone.
 */
#include "ui/timing/keyboard_sink.h"

#include <chrono>
#include <thread>
#include <wx/app.h>

WxDeviceUi& WxDeviceUi::instance() {
    static WxDeviceUi ui;
    return ui;
}

void WxDeviceUi::setSink(KeyboardSink* sink) {
    sink_ = sink;
    // Device threads ask this atomic flag whether a sink is open, since they must not read sink_.
    open_ = sink != nullptr;
}

template <typename F>
void WxDeviceUi::onWindowThread(F&& work) {
    if (!wxTheApp) return;
    wxTheApp->CallAfter([this, work = std::forward<F>(work)] {
        // Tested when the work runs, because the sink may have closed while it was queued.
        if (sink_) work(*sink_);
    });
}

void WxDeviceUi::letWindowsRun(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool WxDeviceUi::focusWindowExists() { return open_; }

void WxDeviceUi::typeChar(char c) {
    onWindowThread([c](KeyboardSink& sink) { sink.typeKey(c); });
}

void WxDeviceUi::sendEnter() {
    onWindowThread([](KeyboardSink& sink) { sink.enterKey(); });
}

bool WxDeviceUi::dataEntryOpen() { return open_; }

bool WxDeviceUi::setDataEntryField(int fieldNumber, const std::string& text) {
    if (!open_) return false;
    onWindowThread([fieldNumber, text](KeyboardSink& sink) { sink.putFieldText(fieldNumber, text); });
    // True means the text was queued; the result of putFieldText is not passed back.
    return true;
}

void WxDeviceUi::saveDataEntryRecord() {
    onWindowThread([](KeyboardSink& sink) { sink.saveScreen(); });
}

bool WxDeviceUi::serialDebugOpen() { return false; }

void WxDeviceUi::serialDebugChar(char) {}

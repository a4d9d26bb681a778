#pragma once
// "Serial IO Debug": the raw characters a serial timing device sends, while the window is
// open (at most 253 characters until cleared). The device thread adds characters; the text
// reaches the window on the UI thread.

#include <mutex>
#include <string>
#include <wx/wx.h>

class SerialDebug : public wxDialog {
public:
    static constexpr int IDC_TEXT = 101;
    static constexpr size_t kMaxCharacters = 253;

    explicit SerialDebug(wxWindow* parent);

    // Any thread. A character beyond the 253rd is dropped.
    void addChar(char c);
    // UI thread.
    void clear();
    std::string text() const;

private:
    void show();

    mutable std::mutex mutex_;
    std::string text_;
    wxStaticText* label_;
};

// The open window, or null.
extern SerialDebug* serialDebugWindow;

#pragma once
// "Please wait.": three centred lines and a Cancel button over a long piece of work. The
// work (often on a worker thread) sets the lines and ends the dialog with CmOk when it is
// done; Cancel, or CmCancel, sets done, which the work polls to stop. Any thread may call the
// setters and CmOk/CmCancel: they act on the UI thread.

#include <atomic>
#include <wx/wx.h>

class PleaseWaitDialog : public wxDialog {
public:
    static constexpr int IDC_BOTTOM = 1013;
    static constexpr int IDC_TOP = 1014;
    static constexpr int IDC_MIDDLE = 132;

    explicit PleaseWaitDialog(wxWindow* parent, const wxString& caption = wxEmptyString);
    ~PleaseWaitDialog() override;

    void setTopText(std::string text);
    void setMiddleText(std::string text);
    void setBottomText(std::string text);
    // Set by CmOk and CmCancel (and the Cancel button), never cleared.
    bool done() const { return done_.load(); }
    // End the dialog: result wxID_OK, or wxID_CANCEL.
    void CmOk();
    void CmCancel();

    wxString lineText(int id) const;

private:
    void setLine(int id, std::string text);
    void end(int result);

    std::atomic<bool> done_{false};
    wxStaticText* top_;
    wxStaticText* middle_;
    wxStaticText* bottom_;
};

#include <wx/wx.h>

class QVServerApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Quoravel");
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(QVServerApp);

// Frames of the announcer and the live-results board.

#include "ui/listing/display_windows.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "ui/listing/announcer_window.h"
#include "ui/listing/live_board_window.h"
#include "listing/listing_host.h"
#include "racedb/record_store.h"
#include "ui/base/child.h"
#include "racedb/race_database.h"

#include <wx/display.h>

namespace {

// The full-screen board that is open, or null. It does not own the frame; the frame's destroy
// handler clears it.
wxFrame* fullScreenBoard = nullptr;

// The program's main window: QVServer's or the workstation's.
wxMDIParentFrame* mainFrame() {
    // Null without an application object or when the top window is no MDI frame; the open
    // functions then do nothing.
    return wxTheApp ? dynamic_cast<wxMDIParentFrame*>(wxTheApp->GetTopWindow()) : nullptr;
}

// A frame without border covering the screen, owned by the main window.
wxFrame* fullScreenFrame(const wxString& title) {
    // The geometry is the whole first display, including the part a taskbar takes, which the
    // client area would leave out.
    wxRect screen = wxDisplay(0u).GetGeometry();
    auto* frame = new wxFrame(mainFrame(), wxID_ANY, title, screen.GetPosition(), screen.GetSize(),
                              wxBORDER_NONE | wxFRAME_NO_TASKBAR);
    // showInFrame adds the window to this sizer and would find null without it.
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    return frame;
}

template <typename Window, typename Model>
void showInFrame(wxWindow* frame, Window* window) {
    if (auto* child = dynamic_cast<Child*>(frame)) {
        // A Child takes its work window through its own call; other frames use their sizer.
        child->setWorkWindow(window, window);
    } else {
        frame->GetSizer()->Add(window, 1, wxEXPAND);
        frame->Layout();
    }
    frame->Show();
}

}  // namespace

void openAnnouncerWindow(const AnnouncerHandOff& handOff) {
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    RecordEngine* db = raceDatabase().mainDatabase();
    wxMDIParentFrame* main = mainFrame();
    if (!db || !main) return;
    auto model = std::make_unique<AnnouncerModel>(handOff, *db);
    wxWindow* frame = nullptr;
    // The model has to be asked before it is moved into the window below, which leaves this
    // pointer null.
    if (model->has(kAnnounceFullScreen)) frame = fullScreenFrame("Announce");
    else frame = new Child(main, "Announce");
    auto* window = new AnnouncerWindow(frame, std::move(model));
    showInFrame<AnnouncerWindow, AnnouncerModel>(frame, window);
}

void openLiveBoardWindow(const LiveResultsHandOff& handOff) {
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    RecordEngine* db = raceDatabase().mainDatabase();
    wxMDIParentFrame* main = mainFrame();
    if (!db || !main) return;
    auto model = std::make_unique<LiveBoardModel>(handOff, *db);
    wxWindow* frame = nullptr;
    if (handOff.fullScreen) {
        if (fullScreenBoard) fullScreenBoard->Destroy();
        fullScreenBoard = fullScreenFrame("Live Results");
        // Each handler remembers its own frame. Destroy() on a top-level window is deferred, so
        // the old board's event can arrive when the new board is already stored, and must not
        // clear it. The event's window is tested because destroy events of child windows travel up
        // to the frame as well.
        wxFrame* mine = fullScreenBoard;
        mine->Bind(wxEVT_DESTROY, [mine](wxWindowDestroyEvent& event) {
            if (event.GetWindow() == mine && fullScreenBoard == mine) fullScreenBoard = nullptr;
            event.Skip();
        });
        frame = fullScreenBoard;
    } else {
        frame = new Child(main, "Live Results");
    }
    auto* window = new LiveBoardWindow(frame, std::move(model));
    showInFrame<LiveBoardWindow, LiveBoardModel>(frame, window);
}

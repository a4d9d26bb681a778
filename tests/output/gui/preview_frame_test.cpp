// The print preview under the display: it opens on page 1, pages forward and back within the
// printout, zooms in steps of 1 to 3 with scroll bars for the zoomed page, prints at zoom 1
// (here into the "Print to file" PDF), shows a page that is not blank, and runs in place of
// the main window until it is closed.

#include "output/text_printout.h"
#include "support/pdf_test_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/output/dc_canvas.h"
#include "ui/output/preview_frame.h"
#include "ui/output/print_jobs.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <chrono>
#include <thread>

namespace {

// Writes no form feeds, so the page breaks come from the layout's page length alone. With 20 lines
// a page and a pageLength of 20, three pages are 60 lines, and each line names the page it should
// land on.
std::string listingText(int pages, int linesPerPage) {
    std::string text;
    for (int p = 1; p <= pages; ++p) {
        for (int l = 1; l <= linesPerPage; ++l)
            text += "Page " + std::to_string(p) + " line " + std::to_string(l) + "  SMITH JOHN   18:06\r\n";
    }
    return text;
}

class PreviewFrameTest : public qvtest::WxTest {
protected:
    // The order of these members matters, as C++ initialises them from top to bottom: the folder
    // comes first, then the two paths inside it, then the setting that takes the PDF path.
    qvtest::TempDir dir_;
    std::string file_ = (dir_ / "QVTMP$$$.TXT").string();
    std::string pdf_ = (dir_ / "printed.pdf").string();
    qvtest::ScopedSetting toFile_{"Print to file", pdf_};
    PrintLayout layout_;
    // Stays null until open() runs, and a test that makes its own windows never sets it, so
    // TearDown checks it first. It is a plain pointer because wxWidgets deletes a top-level window
    // itself after Destroy.
    TApxPreviewWin* frame_ = nullptr;

    void open(int pages) {
        qvtest::writeFile(file_, listingText(pages, 20));
        layout_.fontName = "Courier New";
        layout_.pageLength = 20;
        // The frame owns the printout, while the print callback reads file_ and layout_ through
        // the fixture. The fixture must therefore outlive the frame, which TearDown sees to by
        // destroying the frame before the members go.
        frame_ = new TApxPreviewWin(nullptr, std::make_unique<QVPrintout>(file_, layout_), "Print Preview",
                                    [this] { PrintFile(file_, layout_); });
        frame_->SetSize(wxSize(700, 900));
        frame_->Show();
        settle();
    }
    void TearDown() override {
        if (frame_) frame_->Destroy();
        // Destroy only queues a top-level window for deletion, so events have to run once more for
        // it to go.
        pump();
    }
    // Gives the window system time to answer: twenty rounds of event handling with 10 ms between
    // them, so at least 200 ms. One round would not do, since showing, sizing and painting come
    // back as later events.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            pump(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Sends the menu event straight to the frame's handler, without asking whether the button is
    // enabled. The paging test relies on this to send Next on the last page and Previous on the
    // first.
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame_->GetEventHandler()->ProcessEvent(event);
        settle();
    }
    bool enabled(int id) {
        // wxWidgets normally refreshes button states in idle time. Running the update handlers
        // here makes the answer fit the current page and zoom, not the state before the last
        // command.
        frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return frame_->GetToolBar()->GetToolEnabled(id);
    }
    // Moves the thumb and then sends the release event by hand, because setting the position from
    // code does not tell the frame about it. The assertion on a missing bar leaves only this
    // helper; the calling test goes on.
    void scrollTo(int id, int position) {
        auto* bar = dynamic_cast<wxScrollBar*>(frame_->FindWindow(id));
        ASSERT_NE(bar, nullptr);
        bar->SetThumbPosition(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, id, position,
                            id == CM_PREVIEW_HSCROLL ? wxHORIZONTAL : wxVERTICAL);
        event.SetEventObject(bar);
        frame_->GetEventHandler()->ProcessEvent(event);
        settle();
    }
    // The page window as the screen shows it.
    wxImage screenshot() {
        wxWindow* page = frame_->pageWindow();
        // Paints what is still pending, since the picture is copied from the screen and would
        // otherwise show the old contents. The copy takes whatever lies at that place, so nothing
        // may cover the window.
        page->Update();
        const wxRect rect = page->GetScreenRect();
        wxBitmap bitmap(rect.width, rect.height);
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        // A bitmap must be released from its memory DC before it is read or converted.
        memory.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }
};

// Dark and light pixels of a picture.
std::pair<int, int> darkAndLight(const wxImage& image) {
    int dark = 0, light = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3) {
        // The sum of red, green and blue runs from 0 to 765. Below 200 counts as dark and above
        // 700 as light; the greys and colours between, such as pure red at 255, count as neither.
        int level = p[0] + p[1] + p[2];
        if (level < 200) ++dark;
        else if (level > 700) ++light;
    }
    return {dark, light};
}

TEST_F(PreviewFrameTest, PagesForwardAndBackWithinThePrintout) {
    open(3);
    EXPECT_EQ(frame_->maxPage(), 3);
    EXPECT_EQ(frame_->indicator(), "Page 1");
    EXPECT_FALSE(enabled(CM_PREVIEW_PREVIOUS));
    EXPECT_TRUE(enabled(CM_PREVIEW_NEXT));
    struct Step {
        int command;
        const char* indicator;
        bool previous, next;
    };
    // The third and sixth steps repeat a command at the end of the range: the page must stay at 3
    // or 1 and the button must stay off.
    const Step steps[] = {
        {CM_PREVIEW_NEXT, "Page 2", true, true},      {CM_PREVIEW_NEXT, "Page 3", true, false},
        {CM_PREVIEW_NEXT, "Page 3", true, false},     {CM_PREVIEW_PREVIOUS, "Page 2", true, true},
        {CM_PREVIEW_PREVIOUS, "Page 1", false, true}, {CM_PREVIEW_PREVIOUS, "Page 1", false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.indicator);
        command(s.command);
        EXPECT_EQ(frame_->indicator(), s.indicator);
        EXPECT_EQ(enabled(CM_PREVIEW_PREVIOUS), s.previous);
        EXPECT_EQ(enabled(CM_PREVIEW_NEXT), s.next);
    }
}

TEST_F(PreviewFrameTest, AOnePageListingHasBothPageButtonsOff) {
    open(1);
    EXPECT_EQ(frame_->indicator(), "Page 1");
    EXPECT_FALSE(enabled(CM_PREVIEW_PREVIOUS));
    EXPECT_FALSE(enabled(CM_PREVIEW_NEXT));
}

TEST_F(PreviewFrameTest, ZoomStepsScrollAndReturnToThePlainView) {
    open(2);
    // Kept from before any zooming, to be compared with the picture at zoom 3.
    const wxImage plain = frame_->pagePicture();
    EXPECT_FALSE(enabled(CM_PREVIEW_ZOOM_OUT));
    EXPECT_FALSE(frame_->FindWindow(CM_PREVIEW_HSCROLL)->IsEnabled());
    command(CM_PREVIEW_ZOOM_IN);
    command(CM_PREVIEW_ZOOM_IN);
    EXPECT_EQ(frame_->view().zoom, 3);
    EXPECT_FALSE(enabled(CM_PREVIEW_ZOOM_IN));
    EXPECT_TRUE(frame_->FindWindow(CM_PREVIEW_HSCROLL)->IsEnabled());
    EXPECT_TRUE(frame_->FindWindow(CM_PREVIEW_VSCROLL)->IsEnabled());
    // One scroll position is one column or one line, so thumb positions 4 and 2 appear unchanged
    // as the view's offsets.
    scrollTo(CM_PREVIEW_HSCROLL, 4);
    scrollTo(CM_PREVIEW_VSCROLL, 2);
    EXPECT_EQ(frame_->view().columnOffset, 4);
    EXPECT_EQ(frame_->view().lineOffset, 2);
    const wxImage zoomed = frame_->pagePicture();
    // The comparison below reads the same number of bytes from both pictures, three for each
    // pixel, so unequal sizes must stop the test here.
    ASSERT_EQ(zoomed.GetSize(), plain.GetSize());
    EXPECT_NE(memcmp(zoomed.GetData(), plain.GetData(), size_t(plain.GetWidth()) * plain.GetHeight() * 3), 0)
        << "the zoomed page is drawn larger";
    command(CM_PREVIEW_ZOOM_OUT);
    command(CM_PREVIEW_ZOOM_OUT);
    EXPECT_EQ(frame_->view().zoom, 1);
    EXPECT_EQ(frame_->view().columnOffset, 0);
    EXPECT_EQ(frame_->view().lineOffset, 0);
    EXPECT_FALSE(frame_->FindWindow(CM_PREVIEW_HSCROLL)->IsEnabled());
    EXPECT_EQ(dynamic_cast<wxScrollBar*>(frame_->FindWindow(CM_PREVIEW_VSCROLL))->GetThumbPosition(), 0);
}

TEST_F(PreviewFrameTest, TheShownPageIsNotBlank) {
    open(2);
    // Both counts are needed: blank paper would pass the light check alone, and an unpainted black
    // window would pass the dark one alone.
    auto [dark, light] = darkAndLight(screenshot());
    EXPECT_GT(light, 10000) << "the paper shows";
    EXPECT_GT(dark, 200) << "the page's text shows";
}

TEST_F(PreviewFrameTest, PrintingFromAZoomedAndScrolledPagePrintsAtZoomOne) {
    open(3);
    command(CM_PREVIEW_NEXT);
    command(CM_PREVIEW_ZOOM_IN);
    scrollTo(CM_PREVIEW_HSCROLL, 5);
    // The job starts from page 2, zoomed and scrolled five columns, to show that none of this
    // reaches the paper. All three pages must be in the PDF.
    command(CM_PREVIEW_PRINT);
    EXPECT_EQ(frame_->view().zoom, 1);
    EXPECT_EQ(frame_->view().columnOffset, 0);
    EXPECT_EQ(frame_->indicator(), "Page 2") << "the preview stays open where it was";
    pdftest::PeerRun info = pdftest::runPeer({"pdfinfo", pdf_});
    EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
    pdftest::PeerRun text = pdftest::runPeer({"pdftotext", "-layout", pdf_, "-"});
    const std::string first = text.output.substr(0, text.output.find('\n'));
    EXPECT_EQ(first.rfind("Page 1 line 1 ", 0), 0u) << "whole lines from the left edge: " << first;
    EXPECT_NE(first.find("SMITH JOHN"), std::string::npos) << first;
}

TEST_F(PreviewFrameTest, ThePreviewRunsInPlaceOfTheMainWindowUntilClosed) {
    auto* main = new wxFrame(nullptr, wxID_ANY, "Quoravel - RUN5K");
    main->Show();
    // The preview is recognised below by having this frame as its parent, so the frame is made the
    // application's top window before the preview is opened.
    wxTheApp->SetTopWindow(main);
    settle();  // a frame's showing can wait for the window system
    qvtest::writeFile(file_, listingText(2, 20));
    layout_.fontName = "Courier New";
    layout_.pageLength = 20;
    bool mainHidden = false;
    wxString caption, indicator;
    // Acts once the preview shows in place of the main window, looking every 50 ms; after
    // ten seconds it closes the preview anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    wxTimer timer;
    // PrintPreviewFile does not return until the preview is closed, so the test's own steps must
    // run from a timer inside that call. Each tick looks through the top-level windows, skips all
    // but a shown preview of this main window, and waits for a later tick while the main window is
    // still visible.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* preview = dynamic_cast<TApxPreviewWin*>(w);
            if (!preview || !preview->IsShown() || preview->GetParent() != main) continue;
            mainHidden = !main->IsShown();
            if (!mainHidden && std::chrono::steady_clock::now() < deadline) return;
            // Stopped before any command is sent, so that a tick during the closing cannot run the
            // steps a second time. Caption and indicator are also read first, while the window
            // still exists.
            timer.Stop();
            caption = preview->GetTitle();
            wxCommandEvent next(wxEVT_MENU, CM_PREVIEW_NEXT);
            preview->GetEventHandler()->ProcessEvent(next);
            indicator = preview->indicator();
            wxCommandEvent close(wxEVT_MENU, CM_PREVIEW_CLOSE);
            preview->GetEventHandler()->ProcessEvent(close);
            return;
        }
    });
    timer.Start(50);
    PrintPreviewFile(file_, layout_);
    EXPECT_TRUE(mainHidden) << "caption '" << caption << "' indicator '" << indicator << "'";
    // The caption is the main window's title with " (Preview)" added, not the fixed title that
    // open() passes.
    EXPECT_EQ(caption, "Quoravel - RUN5K (Preview)");
    EXPECT_EQ(indicator, "Page 2");
    EXPECT_TRUE(main->IsShown()) << "the main window comes back";
    // The application lets go of the frame before it is destroyed, and the events after that carry
    // out the deletion.
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
    pump();
}

// A printed or previewed listing's columns stay in their cells whatever letters come before
// them: a fixed-pitch face that joins "fi", "fl" or "ffi" into one glyph moves nothing.
class PrintedColumnsTest : public qvtest::WxTest {};

// Draws three rows of 16 characters that each end in an X in the last cell. The first has no
// letters to join, and the others contain "fi", "fl" and "ffi". If a joined glyph took fewer
// cells, the X behind it would move left.
TEST_F(PrintedColumnsTest, StayInTheirCellsAfterLettersTheFontJoins) {
    wxBitmap bitmap(1400, 260);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    DcCanvas canvas(dc, 96, 96, 1400, 260);
    const FontMetrics metrics = canvas.setFont({"Courier New", 40, 400});
    // With a proportional face the rows would end at different places for a good reason, so the
    // comparison only makes sense when the widest character is as wide as the average one.
    ASSERT_EQ(metrics.maximumWidth, metrics.averageWidth) << "not a fixed-pitch face";
    const std::vector<std::string> rows = {"Zorka Kent     X", "Zofia Kent     X", "Sofia fl ffi   X"};
    for (size_t i = 0; i < rows.size(); ++i) canvas.text(10, static_cast<int>(i) * 80 + 10, rows[i]);
    EXPECT_EQ(canvas.textWidth(rows[1]), canvas.textWidth(rows[0]));
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    // The rightmost dark column of each row's band: the X at the end.
    std::vector<int> rightmost;
    for (size_t i = 0; i < rows.size(); ++i) {
        int right = -1;
        // Rows are drawn 80 pixels apart, and each scan covers 70 of them: 5 to 74, 85 to 154 and
        // 165 to 234. The bands do not overlap and stay inside the 260 pixels of the bitmap. The
        // limit of 300 out of 765 leaves out the pale edge pixels of smoothed text.
        for (int y = static_cast<int>(i) * 80 + 5; y < static_cast<int>(i) * 80 + 75; ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 300) right = std::max(right, x);
        rightmost.push_back(right);
    }
    ASSERT_GT(rightmost[0], 0) << "nothing drawn";
    EXPECT_EQ(rightmost[1], rightmost[0]) << rows[1];
    EXPECT_EQ(rightmost[2], rightmost[0]) << rows[2];
}

}  // namespace

/*
 * Sends a printout to a PDF file, a printer or a preview frame. The job functions first write
 * orientation and copies into the one shared wxPrintData, then build their printout and pass it to
 * printPrintout, which tries the PDF target first and otherwise wraps the printout for the
 * toolkit's printer. That order matters, because the printer works on a copy of the shared data
 * taken when the job starts. Previews set the same data, and their Print button starts a job of
 * its own.
 */
#include "ui/output/print_jobs.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "core/settings.h"
#include "output/label_printout.h"
#include "output/pdf_canvas.h"
#include "output/results_printout.h"
#include "output/text_printout.h"
#include "ui/output/engine_printout.h"
#include "ui/output/preview_frame.h"
#include "ui/base/native_loops.h"
#include "platform/tcp_socket.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/printdlg.h>

#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Built on the first call, not at program start. Callers get a reference to the same object, so
// what one job or dialog writes is where the next one begins.
wxPrintData& sharedPrintData() {
    static wxPrintData data;
    return data;
}

bool showPageSetup(wxWindow* parent) {
    // The dialog edits a copy, so cancelling leaves the shared settings as they were.
    wxPageSetupDialogData data(sharedPrintData());
    wxPageSetupDialog dialog(parent, &data);
    NativeLoopScope nativeLoop;
    if (dialog.ShowModal() != wxID_OK) return false;
    sharedPrintData() = dialog.GetPageSetupDialogData().GetPrintData();
    return true;
}

// Looked up again for each job, so a changed setting takes effect at the next print. The target
// stays empty, which means the printer, when the key cannot be opened.
std::string printToFileTarget() {
    std::string target;
    if (openRegKey()) {
        readRegString("Print to file", target);
        closeRegKey();
    }
    return target;
}

namespace {

wxWindow* mainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// True when something listens on the local socket of the path.
bool localSocketAnswers(const std::string& path) {
    sockaddr_un address{};
    // The path needs room for its terminating zero: with a 108-byte sun_path the longest accepted
    // path has 107 characters. The copy below leaves the terminator out and relies on the zeroed
    // structure for it.
    if (path.size() >= sizeof address.sun_path) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Connecting tells more than looking for the file, since a socket file can outlive its server
    // and then refuses the connection.
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

bool tcpPortAnswers(const std::string& host, int port) {
    // The port may come from atoi, which gives 0 for text without digits. The range check also
    // keeps the cast to uint16_t from cutting off bits.
    if (port <= 0 || port > 65535) return false;
    platform::TcpSocket socket;
    return socket.connect(host, static_cast<uint16_t>(port), 2000) == platform::TcpSocket::Status::Ok;
}

// True when a print service answers on this machine: the CUPS server that CUPS_SERVER names,
// else the local one's socket or its port on the loopback address. Without one, a print job
// without the dialog would wait long for a printer list that never comes.
bool printServiceReachable() {
    const char* named = std::getenv("CUPS_SERVER");
    // An unset variable and an empty one are treated alike: both lead to the local checks at the
    // end.
    std::string server = named ? named : "";
    if (!server.empty()) {
        // A leading slash marks a socket path instead of a host name. The answer for a named
        // server is final; the local one is not tried after it.
        if (server.front() == '/') return localSocketAnswers(server);
        int port = 631;
        // The part after the last colon is the port: "printhost:8631" gives port 8631 and host
        // "printhost", while plain "printhost" keeps 631.
        if (const size_t colon = server.rfind(':'); colon != std::string::npos && server.find(']') == std::string::npos) {
            port = std::atoi(server.c_str() + colon + 1);
            server.resize(colon);
        }
        return tcpPortAnswers(server, port);
    }
    for (const char* socket : {"/run/cups/cups.sock", "/var/run/cups/cups.sock"})
        if (localSocketAnswers(socket)) return true;
    return tcpPortAnswers("127.0.0.1", 631);
}

// The service is probed only for jobs without the dialog, because the dialog also offers printing
// to a file.
PrintResult printThrough(wxPrintout& printout, wxWindow* parent, bool prompt) {
    if (!prompt && !printServiceReachable()) {
        logWrite(LOG_WARNING, __func__, __LINE__, "No print service answers: nothing printed");
        infoBox("No printer is reachable: no print service answers on this machine.\n"
                "Turn on \"Printer dialog\" in Preferences to print to a file.");
        // Failed and not NoPrinter: the user has just been told, and callers answer NoPrinter with
        // a message box of their own.
        return PrintResult::Failed;
    }
    wxPrintDialogData dialogData(sharedPrintData());
    wxPrinter printer(&dialogData);
    bool printed = false;
    {
        // The printer's own complaints would come up as boxes of their own.
        wxLogNull quiet;
        // The toolkit runs its own loop until the dialog and the job are done.
        NativeLoopScope nativeLoop;
        printed = printer.Print(parent, &printout, prompt);
    }
    if (printed) {
        // What was chosen in the dialog becomes the start of the next job, but only after a job
        // that printed.
        sharedPrintData() = printer.GetPrintDialogData().GetPrintData();
        return PrintResult::Ok;
    }
    // The last error belongs to the printer class, not to this object, so it has to be read before
    // another job runs.
    return wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? PrintResult::Cancelled : PrintResult::NoPrinter;
}

}  // namespace

PrintResult printPrintout(PagePrintout& printout, wxWindow* parent) {
    return printPrintout(printout, parent, Settings.printerDialog);
}

// A PDF target wins over everything else: neither the prompt flag nor the print service matters
// then.
PrintResult printPrintout(PagePrintout& printout, wxWindow* parent, bool prompt) {
    const std::string target = printToFileTarget();
    if (!target.empty()) {
        std::string error;
        if (printToPdfFile(printout, target, error)) return PrintResult::Ok;
        logWrite(2, __func__, __LINE__, "Printing '" + printout.title() + "' to " + target + ": " + error);
        return PrintResult::Failed;
    }
    // The wrapper is a local that refers to the caller's printout; both must live until
    // printThrough returns.
    EnginePrintout page(printout, nullptr);
    return printThrough(page, parent, prompt);
}

namespace {

// Copies of 0 mean that the shared number stays, as for labels. The orientation remains set after
// the job, and a window printout made later takes it from there.
void setUpPrinter(bool landscape, int copies) {
    wxPrintData& data = sharedPrintData();
    data.SetOrientation(landscape ? wxLANDSCAPE : wxPORTRAIT);
    if (copies > 0) data.SetNoCopies(copies);
}

}  // namespace

bool PrintFile(const std::string& fileName, const PrintLayout& layout) {
    if (fileName.empty()) {
        infoBox("File not found.");
        return false;
    }
    QVPrintout printout(fileName, layout);
    setUpPrinter(layout.landscape, layout.copies);
    PrintResult result = printPrintout(printout, mainWindow());
    if (result == PrintResult::NoPrinter) {
        infoBox("No default printer");
        return false;
    }
    return result != PrintResult::Failed;
}

bool PrintLabel(const std::string& text, const std::string& fontName, int fontSize, bool landscape) {
    LabelPrintout label(text, fontName, fontSize, landscape);
    setUpPrinter(landscape, 0);
    DebugLog("Print Label. printer_dialog: %d", Settings.printerDialog ? 1 : 0);
    DebugLog("%s", Settings.printerDialog ? "Bring up printer dialog" : "Print");
    PrintResult result = printPrintout(label, mainWindow());
    if (result == PrintResult::NoPrinter) infoBox("No default printer");
    return true;
}

bool PrintResults(const ResultsListing& listing, const PrintLayout& layout) {
    PSPrintout printout(listing, layout);
    setUpPrinter(layout.landscape, layout.copies);
    PrintResult result = printPrintout(printout, mainWindow());
    if (result == PrintResult::NoPrinter) {
        infoBox("Problem.  Do you have a printer defined?");
        return false;
    }
    return result != PrintResult::Failed;
}

// The frame takes over both the printout and the print callback. runModal returns only once the
// preview is closed, and Destroy may put off the actual deletion of a frame until pending events
// are done, so neither may be used here afterwards.
void runPrintPreview(std::unique_ptr<PagePrintout> printout, const wxString& title, std::function<void()> print) {
    wxWindow* main = mainWindow();
    auto* frame = new TApxPreviewWin(main, std::move(printout), title, std::move(print));
    frame->runModal(main);
    frame->Destroy();
}

void PrintPreviewFile(const std::string& fileName, const PrintLayout& layout) {
    setUpPrinter(layout.landscape, layout.copies);
    // The callback holds copies of the name and layout because it lives in the frame, which can
    // outlast this call. Pressing Print builds a new printout from the file.
    runPrintPreview(std::make_unique<QVPrintout>(fileName, layout), "Print Preview",
                    [fileName, layout] { PrintFile(fileName, layout); });
}

void PrintPreviewResults(const ResultsListing& listing, const PrintLayout& layout) {
    setUpPrinter(layout.landscape, layout.copies);
    // Copies the whole listing for the same reason, so the caller's listing may change or go away.
    runPrintPreview(std::make_unique<PSPrintout>(listing, layout), "Preview",
                    [listing, layout] { PrintResults(listing, layout); });
}

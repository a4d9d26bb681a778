#pragma once
// ListingOutputs: where the program sends what a listing run makes: the printer, the preview,
// the editor, the browser, a COM port, a TCP destination, PDF files, printer ports, the e-mail
// and text-message senders, FTP sessions, the announcer's hand-offs and the online services.
// The program's start-up wiring installs the implementation. Each default does what the
// program does without that output: a back end returns false (or no value) and the run says
// so or keeps the output in its file; a sender or service does nothing.

#include "core/ftp_command.h"
#include "core/installed.h"
#include "racedb/delimited_export.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class TcpSocket;
}
class RecordEngine;
struct ListingDef;
struct ListingResultsPages;
struct PrtCtl;

// A sender's answer to a hand-off.
struct MessageHandOff {
    bool accepted = false;
    // Why not, when refused.
    std::string message;
};

// How a request to start an FTP session ended.
enum class FtpStart {
    Started,
    Busy,         // the current session still runs
    Unavailable,  // this program runs no FTP sessions
};

class ListingOutputs {
public:
    virtual ~ListingOutputs() = default;

    // ---- Back ends of local runs; false when this program has none ----
    [[nodiscard]] virtual bool preview(const std::string& /*file*/, const PrtCtl&) { return false; }
    [[nodiscard]] virtual bool toEditor(const std::string& /*file*/) { return false; }
    [[nodiscard]] virtual bool toBrowser(const std::string& /*file*/) { return false; }
    [[nodiscard]] virtual bool toCom(const std::string& /*file*/, int /*comPort*/) { return false; }
    // Takes over the connected TCP destination and sends the file over it; false (the
    // destination left as it was) when this program has no sender of its own.
    [[nodiscard]] virtual bool toTcp(const std::string& /*file*/, std::unique_ptr<platform::TcpSocket>& /*destination*/) {
        return false;
    }
    // Converts the text output into PDF files: the names of the files made, in order; no
    // value without a PDF writer.
    virtual std::optional<std::vector<std::string>> toPdf(const std::string& /*file*/, const PrtCtl&) {
        return std::nullopt;
    }
    [[nodiscard]] virtual bool print(const std::string& /*file*/, const PrtCtl&) { return false; }
    // Results pages in place of the text output; without them the text output is printed.
    virtual bool drawsResultsPages() const { return false; }
    virtual void resultsPages(const ListingResultsPages&) {}
    // Output written for a printer port (DESTINATION LPT1, LPT2 or PRN).
    [[nodiscard]] virtual bool toPrinterPort(const std::string& /*file*/) { return false; }

    // ---- The e-mail and text-message senders ----
    // Each takes the run's print control, its output file and the listing's name; no value
    // when this program has no sender (the output then goes nowhere).
    // One message with the output to the listing's own addresses.
    virtual std::optional<MessageHandOff> mailToAddresses(const PrtCtl&, const std::string& /*outputFile*/,
                                                          const std::string& /*listing*/) {
        return std::nullopt;
    }
    // One e-mail per record block of the output.
    virtual std::optional<MessageHandOff> mailPerRecord(const PrtCtl&, const std::string& /*outputFile*/,
                                                        const std::string& /*listing*/) {
        return std::nullopt;
    }
    // One text message per SMS destination marker of the output.
    virtual std::optional<MessageHandOff> textPerRecord(const PrtCtl&, const std::string& /*outputFile*/,
                                                        const std::string& /*listing*/) {
        return std::nullopt;
    }

    // ---- FTP sessions ----
    virtual FtpStart startFtpSession(const std::vector<FtpCommand>& /*steps*/, int /*loopSeconds*/) {
        return FtpStart::Unavailable;
    }
    // Ends the current session after its current pass.
    virtual void closeFtpSession() {}

    // ---- Where the announcer sends a runner it looked up (UI thread; returns at once) ----
    // Prints the text on a label with the print control's font and orientation.
    virtual void printLabel(const std::string& /*text*/, const PrtCtl&) {}
    // Sends the text to each number of the record; why not, when refused (nothing was sent).
    virtual std::optional<std::string> sendTexts(int /*record*/, const std::string& /*text*/,
                                                 const std::vector<std::string>& /*numbers*/) {
        return std::nullopt;
    }
    // Sends one e-mail with the body to the record's address, with the print control's mail
    // settings; why not, when refused.
    virtual std::optional<std::string> sendMail(int /*record*/, const std::string& /*body*/,
                                                const std::string& /*address*/, const PrtCtl&) {
        return std::nullopt;
    }

    // ---- The online services ----
    // Writes the records in the upload layout of an online system (kinds 1, 3 to 7, 10, 11)
    // through its field-mapping file; the arguments as a plain export takes them.
    virtual void exportForSystem(RecordEngine& /*db*/, const std::vector<ExportColumn>& /*columns*/, FILE* /*file*/,
                                 const std::vector<int>& /*records*/, char /*delimiter*/, bool /*header*/,
                                 bool /*isoDates*/, int /*kind*/, int /*firstRow*/) {}
    // Writes "RunSignUpJsonUpload.txt", the participants document of the listed records.
    virtual void exportParticipants(RecordEngine& /*db*/, const std::vector<int>& /*records*/) {}
    // Sends an upload file to the registration service (event id, second id, flag).
    virtual void registrationUpload(const std::string& /*file*/, const std::vector<int>& /*records*/,
                                    RecordEngine& /*db*/, const std::string& /*eventId*/,
                                    const std::string& /*secondId*/, bool /*flag*/) {}
    // ChronoTrack Live and Xact registration uploads of the listed records.
    virtual void ctLiveRegistrations(const std::string& /*file*/, const std::vector<int>& /*records*/,
                                     RecordEngine& /*db*/) {}
    virtual void xactRegistrations(const std::string& /*file*/, const std::vector<int>& /*records*/,
                                   RecordEngine& /*db*/) {}
    // Records the time of the last upload.
    virtual void saveUploadTime() {}
    // RESULTS TO MyLaps (4), RunSignUp (6) and the results service (7): the results file of
    // the set (the listing's category) posted to that set of the named event of the
    // service's chosen race; RunSignUp Custom (8): to RunSignUp as a CSV import naming the set.
    virtual void resultSetUpload(int /*resultsTo*/, const std::string& /*setName*/, const std::string& /*eventName*/) {}
    // RESULTS TO Xact and RESULTS TO Active: the listed records' results.
    virtual void xactTimes(const ListingDef&, const std::vector<int>& /*records*/) {}
    virtual void activeWorksResults(const ListingDef&, const std::vector<int>& /*records*/) {}
    // LOGOUT runsignup: ends the session of the RunSignUp-family service.
    virtual void logoutOnlineSession() {}
    // DOWNLOAD FROM ctlive: the ChronoTrack Live download command of the main window.
    virtual void ctLiveDownload() {}
    // SYNC TO RACE.INI: one registration id per record number, stored in the race's online
    // profile, which is then saved.
    virtual void storeRegistrationIds(const std::vector<std::string>& /*ids*/) {}
    // The external report of a listing-file run, by its code (1 ChronoTrack Live, 3, 5 and
    // 7 RunSignUp-style, 12 TFRRS, 13 Pellmark); the record is the run's own.
    virtual void externalReport(int /*code*/, const PrtCtl& /*record*/) {}
    // The external report to Pellmark (code 13): the record, the run's temporary output and
    // the results races (sub-events) the listing named. Without its own, the plain report.
    virtual void pellmarkReport(const PrtCtl& record, const std::string& /*output*/,
                                const std::vector<int>& /*subEventIds*/, int /*lastSubEventId*/) {
        externalReport(13, record);
    }
    // Stores the current online platform as the race's results platform; false when it
    // could not be kept.
    [[nodiscard]] virtual bool storeResultsPlatform() { return true; }
    // The registration ids the race holds for the online results service (one per record
    // number, empty when none), for the rows of a results document.
    virtual std::vector<std::string> registrationIds() { return {}; }
    // The first race id of the TFRRS service's saved race list, empty when none.
    virtual std::string tfrrsMeetId() { return {}; }
};

Installed<ListingOutputs>& listingOutputsSlot();
inline ListingOutputs& listingOutputs() { return listingOutputsSlot().get(); }

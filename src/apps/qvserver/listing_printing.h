#pragma once
// The listing engine's printing, wired to the printouts: text output printed and previewed,
// a proportional-font listing's results pages drawn on the printer or the preview, output
// for printer ports sent where their settings say, and PDF output written by the PDF writer.

#include "listing/listing_outputs.h"
#include "output/print_layout.h"
#include "output/results_listing.h"
#include "ui/output/listing_print_layout.h"

struct PrtCtl;
struct ListingResultsPages;

// Where the program sends listing output, in three steps: the engine's (the e-mail and text
// senders, FTP sessions, the announcer's messages and PDF files), then the printouts, then
// the desktop's programs and ports (editor, browser, COM port, TCP destination).
class ServerEngineOutputs : public ListingOutputs {
public:
    std::optional<std::vector<std::string>> toPdf(const std::string& file, const PrtCtl& record) override;
    std::optional<MessageHandOff> mailToAddresses(const PrtCtl& prt, const std::string& output,
                                                  const std::string& listing) override;
    std::optional<MessageHandOff> mailPerRecord(const PrtCtl& prt, const std::string& output,
                                                const std::string& listing) override;
    std::optional<MessageHandOff> textPerRecord(const PrtCtl& prt, const std::string& output,
                                                const std::string& listing) override;
    FtpStart startFtpSession(const std::vector<FtpCommand>& steps, int loopSeconds) override;
    void closeFtpSession() override;
    std::optional<std::string> sendTexts(int record, const std::string& text,
                                         const std::vector<std::string>& numbers) override;
    std::optional<std::string> sendMail(int record, const std::string& body, const std::string& address,
                                        const PrtCtl& prt) override;
    // UPLOAD TO and RESULTS TO: the online services' documents and uploads (listing_uploads_wiring.cpp).
    void exportForSystem(RecordEngine& db, const std::vector<ExportColumn>& columns, FILE* file,
                         const std::vector<int>& records, char delimiter, bool header, bool isoDates, int kind,
                         int firstRow) override;
    void exportParticipants(RecordEngine& db, const std::vector<int>& records) override;
    void registrationUpload(const std::string& file, const std::vector<int>& records, RecordEngine& db,
                            const std::string& eventId, const std::string& secondId, bool flag) override;
    void resultSetUpload(int resultsTo, const std::string& setName, const std::string& eventName) override;
    void logoutOnlineSession() override;
    // RESULTS TO Active (active_results_wiring.cpp).
    void activeWorksResults(const ListingDef& def, const std::vector<int>& records) override;
    // EXTERNAL REPORT TO and "To online system": the report on the report worker (listing_reports_wiring.cpp).
    void externalReport(int code, const PrtCtl& record) override;
    void pellmarkReport(const PrtCtl& record, const std::string& output, const std::vector<int>& subEventIds,
                        int lastSubEventId) override;
    // UPLOAD TO and DOWNLOAD FROM ctlive (ctlive_listing_wiring.cpp).
    void ctLiveRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine& db) override;
    void ctLiveDownload() override;
    // RESULTS TO Xact and UPLOAD TO XACT (xact_times_wiring.cpp).
    void xactTimes(const ListingDef& def, const std::vector<int>& records) override;
    void xactRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine& db) override;
    // SYNC TO RACE.INI, results documents' registration ids and meets (listing_profile_wiring.cpp).
    void storeRegistrationIds(const std::vector<std::string>& ids) override;
    std::vector<std::string> registrationIds() override;
    bool storeResultsPlatform() override;
    std::string tfrrsMeetId() override;
};

class ListingPrintingOutputs : public ServerEngineOutputs {
public:
    bool print(const std::string& file, const PrtCtl& record) override;
    bool preview(const std::string& file, const PrtCtl& record) override;
    bool drawsResultsPages() const override { return true; }
    void resultsPages(const ListingResultsPages& run) override;
    bool toPrinterPort(const std::string& file) override;
    void printLabel(const std::string& text, const PrtCtl& record) override;
};

class ServerProgramOutputs : public ListingPrintingOutputs {
public:
    bool toEditor(const std::string& file) override;
    bool toBrowser(const std::string& file) override;
    bool toCom(const std::string& file, int comPort) override;
    bool toTcp(const std::string& file, std::unique_ptr<platform::TcpSocket>& destination) override;
    // The first text message asks for the gateway account when none is stored.
    std::optional<std::string> sendTexts(int record, const std::string& text,
                                         const std::vector<std::string>& numbers) override;
};

// A results printout's own copy of what the run's definition, records and fields say.
ResultsListing resultsListingOf(const ListingResultsPages& run);

// Installs ListingPrintingOutputs: the engine's outputs with the printouts.
void wireListingPrinting();

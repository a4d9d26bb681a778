#pragma once
// Where QVServer sends what a listing run makes: one ListingOutputs, ServerListingOutputs,
// composed of three parts, each with one job:
//   ServerEngineOutputs     the engine's: the e-mail and text senders, FTP sessions, the
//                           announcer's messages, PDF files and the online services
//   ListingPrintingOutputs  the printouts: text output printed and previewed, a proportional-
//                           font listing's results pages drawn, output for printer ports sent
//                           where their settings say, the announcer's labels
//   DesktopOutputs          the desktop's programs and ports: editor, browser, COM port, TCP
//                           destination; the gateway account asked for before the first text
// Files: server_listing_outputs.cpp (ServerListingOutputs: each operation to its part);
// server_wiring.cpp (the senders, FTP and the desktop's part); listing_printing.cpp (the
// printouts, PDF files); the online services in the *_wiring.cpp file named at each.

#include "listing/listing_outputs.h"
#include "output/print_layout.h"
#include "output/results_listing.h"
#include "ui/output/listing_print_layout.h"

struct PrtCtl;
struct ListingResultsPages;

class ServerEngineOutputs {
public:
    std::optional<std::vector<std::string>> toPdf(const std::string& file, const PrtCtl& record);
    std::optional<MessageHandOff> mailToAddresses(const PrtCtl& prt, const std::string& output,
                                                  const std::string& listing);
    std::optional<MessageHandOff> mailPerRecord(const PrtCtl& prt, const std::string& output,
                                                const std::string& listing);
    std::optional<MessageHandOff> textPerRecord(const PrtCtl& prt, const std::string& output,
                                                const std::string& listing);
    FtpStart startFtpSession(const std::vector<FtpCommand>& steps, int loopSeconds);
    void closeFtpSession();
    std::optional<std::string> sendTexts(int record, const std::string& text, const std::vector<std::string>& numbers);
    std::optional<std::string> sendMail(int record, const std::string& body, const std::string& address,
                                        const PrtCtl& prt);
    // UPLOAD TO and RESULTS TO: the online services' documents and uploads (listing_uploads_wiring.cpp).
    void exportForSystem(RecordEngine& db, const std::vector<ExportColumn>& columns, FILE* file,
                         const std::vector<int>& records, char delimiter, bool header, bool isoDates, int kind,
                         int firstRow);
    void exportParticipants(RecordEngine& db, const std::vector<int>& records);
    void registrationUpload(const std::string& file, const std::vector<int>& records, RecordEngine& db,
                            const std::string& eventId, const std::string& secondId, bool flag);
    void resultSetUpload(int resultsTo, const std::string& setName, const std::string& eventName);
    void logoutOnlineSession();
    // RESULTS TO Active (active_results_wiring.cpp).
    void activeWorksResults(const ListingDef& def, const std::vector<int>& records);
    // EXTERNAL REPORT TO and "To online system": the report on the report worker (listing_reports_wiring.cpp).
    void externalReport(int code, const PrtCtl& record);
    void pellmarkReport(const PrtCtl& record, const std::string& output, const std::vector<int>& subEventIds,
                        int lastSubEventId);
    // UPLOAD TO and DOWNLOAD FROM ctlive (ctlive_listing_wiring.cpp).
    void ctLiveRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine& db);
    void ctLiveDownload();
    // RESULTS TO Xact and UPLOAD TO XACT (xact_times_wiring.cpp).
    void xactTimes(const ListingDef& def, const std::vector<int>& records);
    void xactRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine& db);
    // SYNC TO RACE.INI, results documents' registration ids and meets (listing_profile_wiring.cpp).
    void storeRegistrationIds(const std::vector<std::string>& ids);
    std::vector<std::string> registrationIds();
    bool storeResultsPlatform();
    std::string tfrrsMeetId();
};

class ListingPrintingOutputs {
public:
    bool print(const std::string& file, const PrtCtl& record);
    bool preview(const std::string& file, const PrtCtl& record);
    void resultsPages(const ListingResultsPages& run);
    bool toPrinterPort(const std::string& file);
    void printLabel(const std::string& text, const PrtCtl& record);
};

class DesktopOutputs {
public:
    bool toEditor(const std::string& file);
    bool toBrowser(const std::string& file);
    bool toCom(const std::string& file, int comPort);
    bool toTcp(const std::string& file, std::unique_ptr<platform::TcpSocket>& destination);
    // Before the program's first text message: the gateway account, when none is stored.
    void askForGatewayAccount();
};

class ServerListingOutputs : public ListingOutputs {
public:
    // The parts beside the engine's: the wired engine alone has neither, the program both.
    struct With {
        bool printouts = false;
        bool desktop = false;
    };
    explicit ServerListingOutputs(With with);
    // True with every part: the program's outputs.
    bool whole() const { return withPrintouts_ && withDesktop_; }

    bool preview(const std::string& file, const PrtCtl& record) override;
    bool toEditor(const std::string& file) override;
    bool toBrowser(const std::string& file) override;
    bool toCom(const std::string& file, int comPort) override;
    bool toTcp(const std::string& file, std::unique_ptr<platform::TcpSocket>& destination) override;
    std::optional<std::vector<std::string>> toPdf(const std::string& file, const PrtCtl& record) override;
    bool print(const std::string& file, const PrtCtl& record) override;
    bool drawsResultsPages() const override;
    void resultsPages(const ListingResultsPages& run) override;
    bool toPrinterPort(const std::string& file) override;
    std::optional<MessageHandOff> mailToAddresses(const PrtCtl& prt, const std::string& output,
                                                  const std::string& listing) override;
    std::optional<MessageHandOff> mailPerRecord(const PrtCtl& prt, const std::string& output,
                                                const std::string& listing) override;
    std::optional<MessageHandOff> textPerRecord(const PrtCtl& prt, const std::string& output,
                                                const std::string& listing) override;
    FtpStart startFtpSession(const std::vector<FtpCommand>& steps, int loopSeconds) override;
    void closeFtpSession() override;
    void printLabel(const std::string& text, const PrtCtl& record) override;
    std::optional<std::string> sendTexts(int record, const std::string& text,
                                         const std::vector<std::string>& numbers) override;
    std::optional<std::string> sendMail(int record, const std::string& body, const std::string& address,
                                        const PrtCtl& prt) override;
    void exportForSystem(RecordEngine& db, const std::vector<ExportColumn>& columns, FILE* file,
                         const std::vector<int>& records, char delimiter, bool header, bool isoDates, int kind,
                         int firstRow) override;
    void exportParticipants(RecordEngine& db, const std::vector<int>& records) override;
    void registrationUpload(const std::string& file, const std::vector<int>& records, RecordEngine& db,
                            const std::string& eventId, const std::string& secondId, bool flag) override;
    void ctLiveRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine& db) override;
    void xactRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine& db) override;
    void resultSetUpload(int resultsTo, const std::string& setName, const std::string& eventName) override;
    void xactTimes(const ListingDef& def, const std::vector<int>& records) override;
    void activeWorksResults(const ListingDef& def, const std::vector<int>& records) override;
    void logoutOnlineSession() override;
    void ctLiveDownload() override;
    void storeRegistrationIds(const std::vector<std::string>& ids) override;
    void externalReport(int code, const PrtCtl& record) override;
    void pellmarkReport(const PrtCtl& record, const std::string& output, const std::vector<int>& subEventIds,
                        int lastSubEventId) override;
    bool storeResultsPlatform() override;
    std::vector<std::string> registrationIds() override;
    std::string tfrrsMeetId() override;

private:
    ServerEngineOutputs engine_;
    ListingPrintingOutputs printouts_;
    DesktopOutputs desktop_;
    const bool withPrintouts_;
    const bool withDesktop_;
};

// A results printout's own copy of what the run's definition, records and fields say.
ResultsListing resultsListingOf(const ListingResultsPages& run);

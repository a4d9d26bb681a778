#include "apps/qvserver/server_listing_outputs.h"

ServerListingOutputs::ServerListingOutputs(With with) : withPrintouts_(with.printouts), withDesktop_(with.desktop) {}

// ---- The engine's part ----

std::optional<std::vector<std::string>> ServerListingOutputs::toPdf(const std::string& file, const PrtCtl& record) {
    return engine_.toPdf(file, record);
}

std::optional<MessageHandOff> ServerListingOutputs::mailToAddresses(const PrtCtl& prt, const std::string& output,
                                                                    const std::string& listing) {
    return engine_.mailToAddresses(prt, output, listing);
}

std::optional<MessageHandOff> ServerListingOutputs::mailPerRecord(const PrtCtl& prt, const std::string& output,
                                                                  const std::string& listing) {
    return engine_.mailPerRecord(prt, output, listing);
}

std::optional<MessageHandOff> ServerListingOutputs::textPerRecord(const PrtCtl& prt, const std::string& output,
                                                                  const std::string& listing) {
    return engine_.textPerRecord(prt, output, listing);
}

FtpStart ServerListingOutputs::startFtpSession(const std::vector<FtpCommand>& steps, int loopSeconds) {
    return engine_.startFtpSession(steps, loopSeconds);
}

void ServerListingOutputs::closeFtpSession() { engine_.closeFtpSession(); }

std::optional<std::string> ServerListingOutputs::sendTexts(int record, const std::string& text,
                                                           const std::vector<std::string>& numbers) {
    if (withDesktop_) desktop_.askForGatewayAccount();
    return engine_.sendTexts(record, text, numbers);
}

std::optional<std::string> ServerListingOutputs::sendMail(int record, const std::string& body,
                                                          const std::string& address, const PrtCtl& prt) {
    return engine_.sendMail(record, body, address, prt);
}

void ServerListingOutputs::exportForSystem(RecordEngine& db, const std::vector<ExportColumn>& columns, FILE* file,
                                           const std::vector<int>& records, char delimiter, bool header,
                                           bool isoDates, int kind, int firstRow) {
    engine_.exportForSystem(db, columns, file, records, delimiter, header, isoDates, kind, firstRow);
}

void ServerListingOutputs::exportParticipants(RecordEngine& db, const std::vector<int>& records) {
    engine_.exportParticipants(db, records);
}

void ServerListingOutputs::registrationUpload(const std::string& file, const std::vector<int>& records,
                                              RecordEngine& db, const std::string& eventId,
                                              const std::string& secondId, bool flag) {
    engine_.registrationUpload(file, records, db, eventId, secondId, flag);
}

void ServerListingOutputs::ctLiveRegistrations(const std::string& file, const std::vector<int>& records,
                                               RecordEngine& db) {
    engine_.ctLiveRegistrations(file, records, db);
}

void ServerListingOutputs::xactRegistrations(const std::string& file, const std::vector<int>& records,
                                             RecordEngine& db) {
    engine_.xactRegistrations(file, records, db);
}

void ServerListingOutputs::resultSetUpload(int resultsTo, const std::string& setName, const std::string& eventName) {
    engine_.resultSetUpload(resultsTo, setName, eventName);
}

void ServerListingOutputs::xactTimes(const ListingDef& def, const std::vector<int>& records) {
    engine_.xactTimes(def, records);
}

void ServerListingOutputs::activeWorksResults(const ListingDef& def, const std::vector<int>& records) {
    engine_.activeWorksResults(def, records);
}

void ServerListingOutputs::logoutOnlineSession() { engine_.logoutOnlineSession(); }

void ServerListingOutputs::ctLiveDownload() { engine_.ctLiveDownload(); }

void ServerListingOutputs::storeRegistrationIds(const std::vector<std::string>& ids) {
    engine_.storeRegistrationIds(ids);
}

void ServerListingOutputs::externalReport(int code, const PrtCtl& record) { engine_.externalReport(code, record); }

void ServerListingOutputs::pellmarkReport(const PrtCtl& record, const std::string& output,
                                          const std::vector<int>& subEventIds, int lastSubEventId) {
    engine_.pellmarkReport(record, output, subEventIds, lastSubEventId);
}

bool ServerListingOutputs::storeResultsPlatform() { return engine_.storeResultsPlatform(); }

std::vector<std::string> ServerListingOutputs::registrationIds() { return engine_.registrationIds(); }

std::string ServerListingOutputs::tfrrsMeetId() { return engine_.tfrrsMeetId(); }

// ---- The printouts ----

bool ServerListingOutputs::print(const std::string& file, const PrtCtl& record) {
    return withPrintouts_ ? printouts_.print(file, record) : ListingOutputs::print(file, record);
}

bool ServerListingOutputs::preview(const std::string& file, const PrtCtl& record) {
    return withPrintouts_ ? printouts_.preview(file, record) : ListingOutputs::preview(file, record);
}

bool ServerListingOutputs::drawsResultsPages() const { return withPrintouts_; }

void ServerListingOutputs::resultsPages(const ListingResultsPages& run) {
    if (withPrintouts_) printouts_.resultsPages(run);
}

bool ServerListingOutputs::toPrinterPort(const std::string& file) {
    return withPrintouts_ ? printouts_.toPrinterPort(file) : ListingOutputs::toPrinterPort(file);
}

void ServerListingOutputs::printLabel(const std::string& text, const PrtCtl& record) {
    if (withPrintouts_) printouts_.printLabel(text, record);
}

// ---- The desktop's programs and ports ----

bool ServerListingOutputs::toEditor(const std::string& file) {
    return withDesktop_ ? desktop_.toEditor(file) : ListingOutputs::toEditor(file);
}

bool ServerListingOutputs::toBrowser(const std::string& file) {
    return withDesktop_ ? desktop_.toBrowser(file) : ListingOutputs::toBrowser(file);
}

bool ServerListingOutputs::toCom(const std::string& file, int comPort) {
    return withDesktop_ ? desktop_.toCom(file, comPort) : ListingOutputs::toCom(file, comPort);
}

bool ServerListingOutputs::toTcp(const std::string& file, std::unique_ptr<platform::TcpSocket>& destination) {
    return withDesktop_ ? desktop_.toTcp(file, destination) : ListingOutputs::toTcp(file, destination);
}

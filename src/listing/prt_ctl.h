#pragma once
// PrtCtl: the print-control record of one listing run. It holds what the run decides about its
// output besides the records: page and printer layout, destination and output forms, how the
// run was started, e-mail and text-message settings, online targets and the running values of
// incremental runs. It crosses the client link as a packed 1388-byte block (packPrtCtl).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FieldDef;
class EventResults;
namespace platform {
class TcpSocket;
}

inline constexpr size_t kPrtCtlBlockSize = 1388;
inline constexpr int kSmsFieldCount = 20;

struct PrtCtl {
    PrtCtl();
    PrtCtl(const PrtCtl& other);
    PrtCtl& operator=(const PrtCtl& other);
    ~PrtCtl();

    std::string fontName;     // at most 31 characters
    std::string listingName;  // at most 511
    std::string destination;  // at most 511
    std::vector<std::string> outputFiles;
    int subEventOutputs = 0;
    std::string outputTo;
    std::vector<int> tabStops;  // tabCount is its size
    int fontSize = 0;
    int pitch = 10;
    bool bold = false;
    int copies = 1;
    int orientation = 0;
    double linesPerInch = 6.0;
    int pageLength = 66;
    int topMargin = 0;
    int barCodeIndent = 2;
    int recordsListed = 0;
    bool preview = false;
    bool toEditor = false;
    bool batch = false;
    bool html = false;
    bool liveUpload = false;
    bool text = false;
    bool xml = false;
    bool json = false;
    bool csv = false;
    bool pdf = false;
    bool jsonStarted = false;
    bool print = true;
    bool printerPort = false;
    bool labelPrinter = false;
    bool apFormat = false;
    bool incremental = false;
    bool listDnf = false;
    int apLineLength = 0;
    int comPort = 0;
    bool browserScroll = false;
    std::vector<std::string> emailTo, emailCc, emailBcc;
    FieldDef* emailField = nullptr;
    std::array<int, kSmsFieldCount> smsFields{};
    int emailPort = 0;
    std::string emailFrom, emailUserId, emailPassword, emailApiKey, emailServer, emailSubject;
    bool emailAttach = false;
    std::string attachmentName, attachmentPath;
    std::string title;
    // The connection of a host:port DESTINATION, owned by the record; copies hold none.
    std::unique_ptr<platform::TcpSocket> tcpDestination;
    int uploadTo = 0;
    int resultsTo = 0;
    int downloadFrom = 0;
    int externalReportTo = 0;
    EventResults* selectEvent = nullptr;
    int placesDone = 0;
    int placesPrinted = 0;
    // The last event place an incremental run lists (the finishers counted when it was
    // started; later ones wait for the next run); 0: no bound. Not on the client link.
    int placesUpTo = 0;
    int recordsPerPage = 0;
    int recordLimit = 0;
    // Result rows already exported to a RESULTS TO service by earlier listings of the run.
    int resultsRow = 0;
    // The finish-line video set-up file of a video-settings upload, empty otherwise.
    std::string videoSettingsFile;
};

// The record as the 1388-byte block of the client link: packed, little-endian, doubles as
// IEEE binary64. Process-local members (lists, texts held by reference, links) are sent as zeros.
std::array<uint8_t, kPrtCtlBlockSize> packPrtCtl(const PrtCtl& record);
// Takes the value members of a received block into the record; its local members stay.
void unpackPrtCtl(const uint8_t* block, PrtCtl& record);

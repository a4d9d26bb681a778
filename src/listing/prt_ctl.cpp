/*
 * Copies a run's print settings and turns part of them into a byte block of fixed size and back.
 * packPrtCtl and unpackPrtCtl share one table of offsets, through a writer and a reader that store
 * numbers with the low byte first. A member without an offset does not travel in the block. A new
 * member therefore has to be considered in the assignment, the table and both functions.
 */
#include "listing/prt_ctl.h"

#include "core/settings.h"
#include "platform/tcp_socket.h"

#include <cstring>

// Cut to 31 characters so that the name and its terminator fit the 32 bytes it has in the block.
PrtCtl::PrtCtl() { fontName = Settings.defaultFont.substr(0, 31); }

// Defined here because tcp_socket.h is included: destroying the owned connection needs the
// complete socket type.
PrtCtl::~PrtCtl() = default;

// The members start with their defaults and are then assigned, so the assignment below is the only
// list of what a copy takes over.
PrtCtl::PrtCtl(const PrtCtl& other) { *this = other; }

// Written out member by member because the connection must not be copied. A member added to the
// class but not here would keep its old value in the target without any sign of it.
PrtCtl& PrtCtl::operator=(const PrtCtl& o) {
    // Needed for more than speed: without it, assigning an object to itself would drop its own
    // connection at the reset below.
    if (this == &o) return *this;
    fontName = o.fontName;
    listingName = o.listingName;
    destination = o.destination;
    outputFiles = o.outputFiles;
    subEventOutputs = o.subEventOutputs;
    outputTo = o.outputTo;
    tabStops = o.tabStops;
    fontSize = o.fontSize;
    pitch = o.pitch;
    bold = o.bold;
    copies = o.copies;
    orientation = o.orientation;
    linesPerInch = o.linesPerInch;
    pageLength = o.pageLength;
    topMargin = o.topMargin;
    barCodeIndent = o.barCodeIndent;
    recordsListed = o.recordsListed;
    preview = o.preview;
    toEditor = o.toEditor;
    batch = o.batch;
    html = o.html;
    liveUpload = o.liveUpload;
    text = o.text;
    xml = o.xml;
    json = o.json;
    csv = o.csv;
    pdf = o.pdf;
    jsonStarted = o.jsonStarted;
    print = o.print;
    printerPort = o.printerPort;
    labelPrinter = o.labelPrinter;
    apFormat = o.apFormat;
    incremental = o.incremental;
    listDnf = o.listDnf;
    apLineLength = o.apLineLength;
    comPort = o.comPort;
    browserScroll = o.browserScroll;
    emailTo = o.emailTo;
    emailCc = o.emailCc;
    emailBcc = o.emailBcc;
    emailField = o.emailField;
    smsFields = o.smsFields;
    emailPort = o.emailPort;
    emailFrom = o.emailFrom;
    emailUserId = o.emailUserId;
    emailPassword = o.emailPassword;
    emailApiKey = o.emailApiKey;
    emailServer = o.emailServer;
    emailSubject = o.emailSubject;
    emailAttach = o.emailAttach;
    attachmentName = o.attachmentName;
    attachmentPath = o.attachmentPath;
    title = o.title;
    // A connection the target held before is dropped here as well.
    tcpDestination.reset();  // the connection stays with its owner
    uploadTo = o.uploadTo;
    resultsTo = o.resultsTo;
    downloadFrom = o.downloadFrom;
    externalReportTo = o.externalReportTo;
    selectEvent = o.selectEvent;
    placesDone = o.placesDone;
    placesPrinted = o.placesPrinted;
    placesUpTo = o.placesUpTo;
    recordsPerPage = o.recordsPerPage;
    recordLimit = o.recordLimit;
    resultsRow = o.resultsRow;
    videoSettingsFile = o.videoSettingsFile;
    return *this;
}

namespace {

// Puts values at byte offsets in a block. It holds only a reference, so the block must outlive the
// writer, and offsets are not checked against the block's size.
class BlockWriter {
public:
    // Clearing first gives the gaps between members a fixed value and gives each text its
    // terminating zero, since text() copies only characters.
    explicit BlockWriter(std::array<uint8_t, kPrtCtlBlockSize>& block) : block_(block) { block_.fill(0); }
    void text(size_t offset, size_t size, const std::string& value) {
        // At least the last byte of the slot stays zero: a name of 40 characters in a slot of 32
        // keeps 31. The size must not be 0, as size - 1 would wrap round.
        size_t n = std::min(value.size(), size - 1);
        std::memcpy(block_.data() + offset, value.data(), n);
    }
    void int32(size_t offset, int32_t value) {
        // Working on the unsigned value keeps the bits of negative numbers: -1 becomes four bytes
        // of FF. The value 1068 (hex 042C) is stored as 2C 04 00 00, whatever the byte order of
        // the machine.
        uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) block_[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    void flag(size_t offset, bool value) { block_[offset] = value ? 1 : 0; }
    void float64(size_t offset, double value) {
        uint64_t bits;
        // Copies the bit pattern of the double, not its rounded value, so that a fraction survives
        // the trip through the block.
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) block_[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    }

private:
    std::array<uint8_t, kPrtCtlBlockSize>& block_;
};

// The counterpart of BlockWriter. It has a bare pointer and no length, so the caller must supply a
// whole block and keep it alive while reading.
class BlockReader {
public:
    explicit BlockReader(const uint8_t* block) : block_(block) {}
    std::string text(size_t offset, size_t size) const {
        const char* start = reinterpret_cast<const char*>(block_ + offset);
        // Stops at the first zero byte or after size - 1 characters, so a slot without a
        // terminator cannot run into the next member.
        return std::string(start, strnlen(start, size - 1));
    }
    int32_t int32(size_t offset) const {
        uint32_t v = 0;
        // The cast comes before the shift: a top byte of 80 or more would otherwise be shifted
        // into the sign bit of an int.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(block_[offset + static_cast<size_t>(i)]) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // Any byte other than 0 reads as true, though the writer stores only 0 and 1.
    bool flag(size_t offset) const { return block_[offset] != 0; }
    double float64(size_t offset) const {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(block_[offset + static_cast<size_t>(i)]) << (8 * i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* block_;
};

// Offsets of the value members in the block.
enum : size_t {
    // The offsets follow no alignment: the flag at 1112 takes one byte and the number after it
    // starts at 1113. Values must therefore be read and written byte by byte. Some ranges have no
    // member here, such as 1056 to 1067 after the destination, and packing leaves them zero.
    // Changing an offset makes blocks packed earlier read wrongly.
    kFontName = 0,
    kListingName = 32,
    kDestination = 544,
    kSubEventOutputs = 1068,
    kTabCount = 1096,
    kFontSize = 1104,
    kPitch = 1108,
    kBold = 1112,
    kCopies = 1113,
    kOrientation = 1117,
    // A double of eight bytes, 1121 to 1128, so the page length follows at 1129.
    kLinesPerInch = 1121,
    kPageLength = 1129,
    kTopMargin = 1133,
    kBarCodeIndent = 1137,
    kRecordsListed = 1141,
    kPreview = 1145,
    kToEditor = 1146,
    kBatch = 1147,
    kHtml = 1148,
    kLiveUpload = 1149,
    kText = 1150,
    kXml = 1151,
    kJson = 1152,
    kCsv = 1153,
    kPdf = 1154,
    kJsonStarted = 1155,
    kPrint = 1156,
    kPrinterPort = 1157,
    kLabelPrinter = 1158,
    kApFormat = 1159,
    kIncremental = 1160,
    kListDnf = 1161,
    kApLineLength = 1162,
    kComPort = 1174,
    kBrowserScroll = 1178,
    // Start of a row of four-byte numbers. Up to the e-mail port at 1275 there are 80 bytes, so
    // kSmsFieldCount must not go above 20.
    kSmsFields = 1195,
    kEmailPort = 1275,
    kEmailAttach = 1303,
    kUploadTo = 1344,
    kResultsTo = 1348,
    kDownloadFrom = 1356,
    kExternalReportTo = 1360,
    kPlacesDone = 1372,
    kPlacesPrinted = 1376,
    kRecordsPerPage = 1380,
    kRecordLimit = 1384,
};

}  // namespace

// Packs only the members that have an offset. Mail addresses, subject, password, the other mail
// texts, tab stops and the connection are not in the block. Texts too long for their slot are cut
// without a message.
std::array<uint8_t, kPrtCtlBlockSize> packPrtCtl(const PrtCtl& r) {
    std::array<uint8_t, kPrtCtlBlockSize> block;
    BlockWriter w(block);
    w.text(kFontName, 32, r.fontName);
    w.text(kListingName, 512, r.listingName);
    w.text(kDestination, 512, r.destination);
    w.int32(kSubEventOutputs, r.subEventOutputs);
    // Only the number of tab stops is stored, not their positions, and unpackPrtCtl does not read
    // it back.
    w.int32(kTabCount, static_cast<int32_t>(r.tabStops.size()));
    w.int32(kFontSize, r.fontSize);
    w.int32(kPitch, r.pitch);
    w.flag(kBold, r.bold);
    w.int32(kCopies, r.copies);
    w.int32(kOrientation, r.orientation);
    w.float64(kLinesPerInch, r.linesPerInch);
    w.int32(kPageLength, r.pageLength);
    w.int32(kTopMargin, r.topMargin);
    w.int32(kBarCodeIndent, r.barCodeIndent);
    w.int32(kRecordsListed, r.recordsListed);
    w.flag(kPreview, r.preview);
    w.flag(kToEditor, r.toEditor);
    w.flag(kBatch, r.batch);
    w.flag(kHtml, r.html);
    w.flag(kLiveUpload, r.liveUpload);
    w.flag(kText, r.text);
    w.flag(kXml, r.xml);
    w.flag(kJson, r.json);
    w.flag(kCsv, r.csv);
    w.flag(kPdf, r.pdf);
    w.flag(kJsonStarted, r.jsonStarted);
    w.flag(kPrint, r.print);
    w.flag(kPrinterPort, r.printerPort);
    w.flag(kLabelPrinter, r.labelPrinter);
    w.flag(kApFormat, r.apFormat);
    w.flag(kIncremental, r.incremental);
    w.flag(kListDnf, r.listDnf);
    w.int32(kApLineLength, r.apLineLength);
    w.int32(kComPort, r.comPort);
    w.flag(kBrowserScroll, r.browserScroll);
    // Field i goes to 1195 + 4 * i, so the third one is at 1203.
    for (int i = 0; i < kSmsFieldCount; ++i)
        w.int32(kSmsFields + 4 * static_cast<size_t>(i), r.smsFields[static_cast<size_t>(i)]);
    w.int32(kEmailPort, r.emailPort);
    w.flag(kEmailAttach, r.emailAttach);
    w.int32(kUploadTo, r.uploadTo);
    w.int32(kResultsTo, r.resultsTo);
    w.int32(kDownloadFrom, r.downloadFrom);
    w.int32(kExternalReportTo, r.externalReportTo);
    w.int32(kPlacesDone, r.placesDone);
    w.int32(kPlacesPrinted, r.placesPrinted);
    w.int32(kRecordsPerPage, r.recordsPerPage);
    w.int32(kRecordLimit, r.recordLimit);
    return block;
}

// Overwrites the members that are read below and leaves the others in r as they were, among them
// the tab stops, the mail texts and the connection. The caller decides what those hold by the
// object it passes in. The block must be a full kPrtCtlBlockSize bytes.
void unpackPrtCtl(const uint8_t* block, PrtCtl& r) {
    BlockReader b(block);
    // Each offset, size and type must match the line in packPrtCtl, as the block itself carries no
    // description of its contents.
    r.fontName = b.text(kFontName, 32);
    r.listingName = b.text(kListingName, 512);
    r.destination = b.text(kDestination, 512);
    r.subEventOutputs = b.int32(kSubEventOutputs);
    r.fontSize = b.int32(kFontSize);
    r.pitch = b.int32(kPitch);
    r.bold = b.flag(kBold);
    r.copies = b.int32(kCopies);
    r.orientation = b.int32(kOrientation);
    r.linesPerInch = b.float64(kLinesPerInch);
    r.pageLength = b.int32(kPageLength);
    r.topMargin = b.int32(kTopMargin);
    r.barCodeIndent = b.int32(kBarCodeIndent);
    r.recordsListed = b.int32(kRecordsListed);
    r.preview = b.flag(kPreview);
    r.toEditor = b.flag(kToEditor);
    r.batch = b.flag(kBatch);
    r.html = b.flag(kHtml);
    r.liveUpload = b.flag(kLiveUpload);
    r.text = b.flag(kText);
    r.xml = b.flag(kXml);
    r.json = b.flag(kJson);
    r.csv = b.flag(kCsv);
    r.pdf = b.flag(kPdf);
    r.jsonStarted = b.flag(kJsonStarted);
    r.print = b.flag(kPrint);
    r.printerPort = b.flag(kPrinterPort);
    r.labelPrinter = b.flag(kLabelPrinter);
    r.apFormat = b.flag(kApFormat);
    r.incremental = b.flag(kIncremental);
    r.listDnf = b.flag(kListDnf);
    r.apLineLength = b.int32(kApLineLength);
    r.comPort = b.int32(kComPort);
    r.browserScroll = b.flag(kBrowserScroll);
    // Must use the same start and step as the loop that packs these fields.
    for (int i = 0; i < kSmsFieldCount; ++i)
        r.smsFields[static_cast<size_t>(i)] = b.int32(kSmsFields + 4 * static_cast<size_t>(i));
    r.emailPort = b.int32(kEmailPort);
    r.emailAttach = b.flag(kEmailAttach);
    r.uploadTo = b.int32(kUploadTo);
    r.resultsTo = b.int32(kResultsTo);
    r.downloadFrom = b.int32(kDownloadFrom);
    r.externalReportTo = b.int32(kExternalReportTo);
    r.placesDone = b.int32(kPlacesDone);
    r.placesPrinted = b.int32(kPlacesPrinted);
    r.recordsPerPage = b.int32(kRecordsPerPage);
    r.recordLimit = b.int32(kRecordLimit);
}

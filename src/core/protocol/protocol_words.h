#pragma once
// The words and limits of the client/server protocol that both programs use: request words,
// the operations of "Enter" and "Results" requests, reply forms, the messages the server
// sends while a listing runs, and the sizes each side reads at most.

#include <cstddef>

namespace protocol {

// Replies.
inline constexpr const char* kAck = "ACK";
inline constexpr const char* kNak = "NAK";
inline constexpr const char* kLogonRequired = "LogonRequired";
inline constexpr const char* kRole = "Role";
inline constexpr const char* kVersionError = "ERROR: ";

// Log-on and keep-alive.
inline constexpr const char* kHello = "Hello";
inline constexpr const char* kLogon = "Logon";
inline constexpr const char* kLogonEnd = "end";
inline constexpr const char* kPing = "Ping";
// "RaceId": the open race's identity (32 hexadecimal digits), which tells it from another race
// whose files have the same names; "NAK" when it cannot be kept. Work a workstation keeps
// across a lost link belongs to it.
inline constexpr const char* kRaceId = "RaceId";

// Records, fields and indexes.
inline constexpr const char* kInstantPrint = "instantPrint";
inline constexpr const char* kStuffInKeyboard = "StuffInKeyboard";
inline constexpr const char* kSetNRecords = "SetN_records";
inline constexpr const char* kSendSms = "sendSMS";
inline constexpr const char* kSetNCompetitors = "SetN_competitors";
inline constexpr const char* kSetCurrRecord = "SetCurr_record";
inline constexpr const char* kGetRecord = "GetRecord";
inline constexpr const char* kReadField = "ReadField";
inline constexpr const char* kReadFieldBuffer = "ReadFieldBuffer";
inline constexpr const char* kReadRec = "ReadRec";
// "ReadRecs|n|n...": several records in one exchange (a page of the browser), answered "ACK"
// and their images one after another, or "NAK" (a server of an older version knows no such
// request: the workstation then asks "ReadRec" for each).
inline constexpr const char* kReadRecs = "ReadRecs";
// Records one "ReadRecs" asks for at most: their numbers fit the server's read of a request.
inline constexpr int kMostRecordsARequest = 60;
inline constexpr const char* kWriteRec = "WriteRec";
// "WriteRec|n|add": the write only adds; refused when n is no longer the record count.
inline constexpr const char* kAddsRecord = "add";
// "WriteRec|n|keep": record n keeps its live flag whatever the image's first byte says;
// refused when n is not a record. Servers of older versions refuse the mark before the image.
inline constexpr const char* kKeepsLiveFlag = "keep";
inline constexpr const char* kSetRecord = "SetRecord";
inline constexpr const char* kGetNRecords = "GetN_records";
inline constexpr const char* kGetNCompetitors = "GetN_competitors";
inline constexpr const char* kGetBibFieldNo = "GetBibFieldNo";
inline constexpr const char* kGetFieldLength = "GetFieldLength";
inline constexpr const char* kGetFieldName = "GetFieldName";
inline constexpr const char* kGetFieldInfo = "GetFieldInfo";
inline constexpr const char* kGetNoOfFields = "GetNoOfFields";
inline constexpr const char* kGetCurrRecord = "GetCurr_record";
inline constexpr const char* kCreateIndex = "CreateIndex";
inline constexpr const char* kReCreateIndex = "ReCreateIndex";
inline constexpr const char* kPutDb = "put_db";
inline constexpr const char* kSwapRegId = "swapRegID";

// Areas with an operation in their second field.
inline constexpr const char* kEnter = "Enter";
inline constexpr const char* kResults = "Results";

// Data-entry operations the connection serves itself (the cursor serves the others).
inline constexpr const char* kLookUp = "LookUp";
inline constexpr const char* kDbSearchIndex = "dbSearchIndex";
inline constexpr const char* kTypeAheadSearchIndex = "typeAheadSearchIndex";
inline constexpr const char* kGetSearchData = "getSearchData";

// Listings and files.
inline constexpr const char* kDoThisFile = "DoThisFile";
inline constexpr const char* kGetFile = "GetFile";
inline constexpr const char* kGetFileSize = "getFileSize";
inline constexpr const char* kGetQuoravelFile = "GetQuoravelFile";
inline constexpr const char* kSendFile = "sendFile";
inline constexpr const char* kCheckColorPriority = "CheckColorPriority";
inline constexpr const char* kGetComment = "getComment";
inline constexpr const char* kGetLstFiles = "getLstFiles";

// Messages of the server while a listing runs.
inline constexpr const char* kIndexBrowse = "IndexBrowse";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kRemoveDupsBrowse = "RemoveDupsBrowse";
inline constexpr const char* kAnnounce = "Announce";
inline constexpr const char* kLiveResultsEx = "LiveResultsEx";
// The longest message the client reads while its listing runs.
inline constexpr size_t kListingMessageLimit = 8191;

// The end of the listing-file list: an empty line and the byte 0x04.
inline constexpr const char* kListEnd = "\r\n\r\n\x04";

// Sizes read at most.
inline constexpr size_t kRequestLimit = 511;     // one request on the server
inline constexpr size_t kHandshakeLimit = 64;    // the client's answers inside the log-on
inline constexpr size_t kListingAckLimit = 511;  // the answer to a listing's output file name
inline constexpr size_t kHelloReplyLimit = 63;   // the client's read of the answer to "Hello"

// Bytes of data-entry search hits at most.
inline constexpr int kMaxSearchHits = 250;

}  // namespace protocol

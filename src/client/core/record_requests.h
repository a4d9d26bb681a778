#pragma once
// The record requests of the workstation: counts, record images, searches, keys and
// the two indexes, each one exchange on the link (its request and its whole reply under the
// link's lock). Replies are read by the protocol's record readers (core/protocol/
// record_replies.h). Only "ACK" is success for a write.
//
// Each returns Ok, Failed when the server refused ("NAK"), NotFound for a search without a
// hit, OutOfRange for arguments the request cannot carry, and Unavailable when the link is
// lost, or was lost by this request (a reply that did not come, or came in a wrong shape:
// what follows on the connection can no longer be trusted).

#include "racedb/record_store.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

class TCPClient;

namespace remote {

// "GetN_records" and "GetN_competitors" in one exchange.
[[nodiscard]] RecordStatus counts(TCPClient& link, int& records, int& live);
// "SetN_records|n" and "SetN_competitors|n".
[[nodiscard]] RecordStatus SetN_records(TCPClient& link, int records);
[[nodiscard]] RecordStatus SetN_competitors(TCPClient& link, int live);

// "ReadRec|n": the record image of `length` bytes. OutOfRange for a record the server could
// not read.
[[nodiscard]] RecordStatus ReadRec(TCPClient& link, int n, size_t length, std::string& image);
// "ReadRecs|n|n...": the images of the records in the order of the list, in one exchange of
// one request for each kMostRecordsARequest of them. OutOfRange when any is a record the
// server could not read; Failed when the server refused the request (one of an older version
// knows none: the caller then reads the records one by one).
[[nodiscard]] RecordStatus ReadRecs(TCPClient& link, const std::vector<int>& records, size_t length,
                                    std::vector<std::string>& images);
// Writes go as "WriteRec|n", "ACK", the image, "ACK"; on the server the image's first byte
// makes the record live or deleted, and n equal to the record count appends it.
// Record n overwritten with the image, its live flag kept, in one exchange: "WriteRec|n|keep"
// has the server keep it. A server that refuses the mark (one of an older version) has the
// record read and written back with the flag it has, and keepMarkRefused is set, so that
// later writes go that way at once.
[[nodiscard]] RecordStatus rewriteRec(TCPClient& link, int n, std::string_view image,
                                      std::atomic<bool>& keepMarkRefused);
// Record n made deleted (live false) or live with the first byte given, in one exchange;
// the first byte it had in `previous` when it changed. Ok when it was so already.
[[nodiscard]] RecordStatus markRecord(TCPClient& link, int n, size_t length, bool live, char firstByte, char* previous);
// A new record at the end: the server's record count, then "WriteRec|n|add" at it, in one
// exchange; asked again when another workstation added first, so neither is overwritten.
[[nodiscard]] RecordStatus appendRecord(TCPClient& link, std::string_view image, int& record);

// "swapRegID|first|second": the two records exchange their online registration ids on the
// server (nothing changes there while it keeps none). Failed when it refused.
[[nodiscard]] RecordStatus swapRegID(TCPClient& link, int first, int second);

// "put_db|bib|chip|": the server adds a runner read by a device or typed in the results editor (a bib alone, or a chip that
// gets the next free bib) and answers its record number. Failed when it refused or added
// none (an answer of 0 or less); OutOfRange for a text the request cannot carry.
[[nodiscard]] RecordStatus putDb(TCPClient& link, std::string_view bib, std::string_view chip, int& record);

// "Enter|Srch|field|start|text|wrap": the first record after `start` whose key begins with
// the text.
[[nodiscard]] RecordStatus Srch(TCPClient& link, int field, int start, std::string_view text, bool wrap, int& found);
// "Enter|LookUp": the entry image through the server's LOOK UP databases (and their AUTO
// ADD); the image comes back looked up. Failed when the server refused it.
[[nodiscard]] RecordStatus EnterLookUp(TCPClient& link, std::string& image);
// "Enter|Assigned": the live records with a non-blank first-field key.
[[nodiscard]] RecordStatus EnterAssigned(TCPClient& link, int& assigned);
// "Enter|dbSearchIndex|field|text|length" (or "typeAheadSearchIndex" with distinct): the
// count of hits, then after "ACK" the records.
[[nodiscard]] RecordStatus searchIndex(TCPClient& link, int field, std::string_view text, bool distinct,
                                       std::vector<int>& hits);
// "Enter|getSearchData|field|record" for each record, each its own exchange: the keys one
// after another at keyLength, blanks for a record the server has no key of.
[[nodiscard]] RecordStatus getSearchData(TCPClient& link, int field, const std::vector<int>& records, size_t keyLength,
                                         std::string& keys);

// "CreateIndex" after the server's record count: the live records by the first search key.
[[nodiscard]] RecordStatus CreateIndex(TCPClient& link, std::vector<int>& index);
// "ReCreateIndex|field|n", "ACK", the records, then the same records by the field's key.
[[nodiscard]] RecordStatus ReCreateIndex(TCPClient& link, int field, std::vector<int>& records);

}  // namespace remote

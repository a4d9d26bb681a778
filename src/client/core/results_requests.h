#pragma once
// The workstation's "Results" requests: one operation on the server's results store of one
// event, each one exchange on the link (TCPClient::exchange). The request is built with
// protocol::resultsRequest (core/protocol/results_replies.h) and the reply read to its whole
// shape there. Every request says in its type whether it worked: a refusal ("NAK") leaves the
// link as it was; a lost link, or a reply of the wrong shape, marks the link lost.

#include "core/protocol/results_replies.h"

#include <optional>
#include <string>
#include <vector>

class TCPClient;

// A 4-byte number; nullopt when refused or when the link failed.
std::optional<int> resultsNumber(TCPClient& link, const std::string& request);
// The answer to a device read ("storeRead"); nullopt when refused ("NAK") or the link failed.
std::optional<protocol::StoredReadReply> resultsStoredRead(TCPClient& link, const std::string& request);
// The count and the place of a place computation.
std::optional<protocol::ResultsPlace> resultsPlace(TCPClient& link, const std::string& request);
// A range copy of `count` numbers, or the numbers a change answers with; `tellRefusal`: a
// refusal is told as a refused change is.
std::optional<std::vector<int>> resultsNumbers(TCPClient& link, const std::string& request, int count,
                                               bool tellRefusal = false);
// A range copy of `count` keys of `length` bytes; with `searchKeys` the NUL that ends the keys
// of getAllSearchData follows them (and is not returned).
std::optional<std::string> resultsKeys(TCPClient& link, const std::string& request, int count, int length,
                                       bool searchKeys = false);
// A text of at most `length` bytes (getBib: a bib, or "0" for a record that is none); any
// length when 0. nullopt when refused ("NAK") or when the link failed.
std::optional<std::string> resultsText(TCPClient& link, const std::string& request, size_t length);
// A change: true only when the server answered "ACK".
[[nodiscard]] bool resultsChange(TCPClient& link, const std::string& request);
// A whole store (getRESDEF and its derived forms); nullopt when refused, when a count is out
// of range, or when it did not come whole (then the link is lost: the rest cannot be read).
std::optional<protocol::ResultsSnapshot> resultsSnapshot(TCPClient& link, const std::string& request);
// "GetN_records": the record count of the server's data file, from 0 to the most records a
// race holds (protocol::kMaxRecordCount); nullopt for any other answer.
std::optional<int> serverRecordCount(TCPClient& link);

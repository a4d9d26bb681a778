#pragma once
// The replies of the record requests as both programs frame them: write answers, counts,
// record images, lists of record numbers, search answers and search keys. The server builds
// them, the workstation reads them with these readers; every reader takes the bytes that
// arrived and checks sizes and counts before it allocates anything.

#include "core/protocol/logon_replies.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// Records of a race at most: a count or list length beyond it is refused unread.
inline constexpr int kMaxRecordCount = 1000000;
// Bytes of one record image at most.
inline constexpr size_t kMaxRecordLength = 65536;
// Bytes of a search text in a request at most (the request must fit the server's read).
inline constexpr size_t kMaxSearchText = 127;
// The client's read of a short answer ("ACK", "NAK", "ACK|n", "NAK|message").
inline constexpr size_t kShortReplyLimit = 127;

// The first byte of a deleted record.
inline constexpr char kDeletedMark = '\\';

// The answer to a write or a count change: only "ACK" itself is success.
enum class WriteAnswer { Ack, Nak, Other };
WriteAnswer parseWriteAnswer(std::string_view reply);

// A 4-byte count or record number from 0 to `most`; nullopt for anything else.
std::optional<int> parseCount(std::string_view bytes, int most);

// A record image of `length` bytes as ReadRec answers it. The server sends zeros for a
// record it cannot read: that is no record.
enum class ImageReply { Record, NoRecord, Malformed };
ImageReply parseRecordImage(std::string_view bytes, size_t length);

// The images of "ReadRecs" after its "ACK": `count` images (kMostRecordsARequest at most) of
// `length` bytes, one after another, into `images`. Malformed when the block is not exactly
// that long, NoRecord (and no images) when any of them is no record.
ImageReply parseRecordImages(std::string_view bytes, size_t count, size_t length, std::vector<std::string>& images);

// `count` record numbers, each from 0 to records - 1; nullopt when the block is not exactly
// count integers or a number is out of range.
std::optional<std::vector<int>> parseRecordList(std::string_view bytes, size_t count, int records);

// The record index of "CreateIndex": the live records, then zeros up to the record count.
// The entries before the first zero.
std::vector<int> indexEntries(const std::vector<int>& block);

// The answer to "Enter|Srch": the record found, -1 for none; nullopt for a refusal or a text
// that is no answer.
std::optional<int> parseSearchAnswer(std::string_view reply, int records);

// How far a search answer has come: "NAK", or "ACK|" and a number, is whole.
TextProgress searchAnswerProgress(std::string_view received);

// The request texts of the protocol carry no separator and no control character.
bool isRequestText(std::string_view text);

}  // namespace protocol

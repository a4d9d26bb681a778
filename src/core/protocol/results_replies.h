#pragma once
// The "Results" requests of the client/server protocol: "Results|event|operation|values", one
// operation on the results store of one event, and the shapes of their replies as the
// workstation reads them. The server serves each operation with a row of its own
// (server/results_requests.cpp); the workstation builds its requests and reads the replies
// here, so both ends agree on every form.
//
// The replies carry no length: a number is 4 bytes, a range copy the count it asked for times
// the size of one entry, a whole store two arrays that each begin with their count. A read
// the server refuses (an unknown event, a range out of bounds, a missing right) is answered
// "NAK" instead: a reply that is exactly "NAK" and then nothing more is a refusal. A change
// answers a short text; only "ACK" says it was made.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The operations of "Results".
namespace results_op {
inline constexpr const char* kGetNBibs = "getN_bibs";
inline constexpr const char* kGetNTimes = "getN_times";
inline constexpr const char* kSetNBibs = "setN_bibs";
inline constexpr const char* kSetNTimes = "setN_times";
inline constexpr const char* kGetFin = "getFin";
inline constexpr const char* kGetTime = "getTime";
inline constexpr const char* kGetBib = "getBib";
inline constexpr const char* kGetBibs = "getBibs";
inline constexpr const char* kGetFins = "getFins";
inline constexpr const char* kGetTimes = "getTimes";
inline constexpr const char* kGetSelectTimes = "getSelectTimes";
inline constexpr const char* kGetAllSearchData = "getAllSearchData";
inline constexpr const char* kFindFin = "findFin";
inline constexpr const char* kFindLastFin = "findLastFin";
inline constexpr const char* kFindBib = "findBib";
inline constexpr const char* kGetLaps = "getLaps";
inline constexpr const char* kGetLapsDiff = "getLapsDiff";
inline constexpr const char* kDidFinish = "didFinish";
// A device read stored in one step, "storeRead|kind|record|time|id": answers a
// StoredReadReply (below), or "NAK" when it was not stored and may be sent again.
inline constexpr const char* kStoreRead = "storeRead";
// The places that hold a runner and wait for a time: five numbers, how many, the first, how
// many later places have a time, the last, and how many places hold a time.
inline constexpr const char* kTimeWaits = "timeWaits";
// An entry typed in the results editor, stored where the timer meant it:
// "storeEntry|where|place|parts|record|time|seenRecord|seenTime" (typed_entry below). Answers
// typed_entry::kReplyNumbers numbers, or "NAK" when it was not taken (its form, the role's
// right or the event refused).
inline constexpr const char* kStoreEntry = "storeEntry";
// The editor's other edits, resolved as the timer saw the place:
// "editPlaces|kind|place|parts|seenRecord|seenTime|seenA|seenB", a put-back with four numbers
// more (place_edit below). Answers place_edit::kReplyNumbers numbers, or "NAK" when it was not
// taken.
inline constexpr const char* kEditPlaces = "editPlaces";
// Whole places: "insertPlace|place|record|time|flags", "setPlace|place|record|time|flags",
// "deletePlace|place|record" (the runner the workstation saw there), "swapPlaces|a|b|halves";
// "ACK" when made, "NAK" when refused. "firstTogether|place" and "placeFlags|place" answer a
// number.
inline constexpr const char* kInsertPlace = "insertPlace";
inline constexpr const char* kSetPlace = "setPlace";
inline constexpr const char* kDeletePlace = "deletePlace";
inline constexpr const char* kSwapPlaces = "swapPlaces";
// A block command of the results editor, Alt+Up or Alt+Down, or a repair of the automatic
// alignment, made in one step: "changeBlock|kind|lists|x|a|b|time|seen|r1|t1|r2|t2|r3|t3"
// (block_change below). Answers block_change::kReplyNumbers numbers, or "NAK" when it was not
// taken (its form, the role's right or the event refused).
inline constexpr const char* kChangeBlock = "changeBlock";
inline constexpr const char* kFirstTogether = "firstTogether";
inline constexpr const char* kPlaceFlags = "placeFlags";
inline constexpr const char* kComputePlace = "computePlace";
inline constexpr const char* kComputePlaceNet = "computePlaceNet";
inline constexpr const char* kComputePlaceWaves = "computePlaceWaves";
inline constexpr const char* kLastLap = "lastLap";
inline constexpr const char* kAverageLap = "averageLap";
inline constexpr const char* kFastestLap = "fastestLap";
inline constexpr const char* kSetFin = "setFin";
inline constexpr const char* kSetFinEnd = "setFinEnd";
inline constexpr const char* kInsertFin = "insertFin";
inline constexpr const char* kDeleteFin = "deleteFin";
inline constexpr const char* kSetTime = "setTime";
inline constexpr const char* kSetTimeEnd = "setTimeEnd";
inline constexpr const char* kInsertTime = "insertTime";
inline constexpr const char* kDeleteTime = "deleteTime";
inline constexpr const char* kSave = "save";
inline constexpr const char* kSaveBibs = "saveBibs";
inline constexpr const char* kSaveTimes = "saveTimes";
inline constexpr const char* kLoad = "load";
inline constexpr const char* kLoadBibs = "loadBibs";
inline constexpr const char* kLoadTimes = "loadTimes";
inline constexpr const char* kGetRESDEF = "getRESDEF";
inline constexpr const char* kGetRESDEFCombine = "getRESDEFCombine";
inline constexpr const char* kGetRESDEFPlus = "getRESDEFPlus";
inline constexpr const char* kGetRESDEFMinus = "getRESDEFMinus";
}  // namespace results_op

// The fields of "storeEntry". where: the end row, an insert or a replace at the place;
// parts: which values it stores and which the timer saw at the place (a value not seen lies
// past its list).
namespace typed_entry {
inline constexpr int kEnd = 0, kInsert = 1, kReplace = 2;
inline constexpr int kRunner = 1, kTime = 2, kRunnerSeen = 4, kTimeSeen = 8;
// The answer: the outcome, the place, the finisher and time counts afterwards, and the
// finishers and times moved down one.
inline constexpr int kReplyNumbers = 6;
// Outcomes: stored, the place no longer as seen, the runner has a place already, no room
// for a time, no room for a finisher, it would part a runner from his own read's time.
inline constexpr int kStored = 0, kMoved = 1, kDuplicate = 2, kTimesFull = 3, kFinishersFull = 4, kSplitsPair = 5;
}  // namespace typed_entry

// The fields of "changeBlock". kind: the change (kReverse .. kInsertRunners); lists: the
// lists of the editor's mode (kRunners, kTimes or both); x, a, b and time as the change takes
// them; seen: kSeen when the runners and times the timer saw at the places the change names
// follow (r1 t1 at the first, r2 t2, r3 t3), with a bit of each half seen (kSeenRunner << 2k,
// kSeenTime << 2k for the k-th place; a half not seen lies past its list).
namespace block_change {
inline constexpr int kReverse = 0, kSwap = 1, kMove = 2, kDelete = 3, kAddTimes = 4, kSetTimes = 5,
                     kExchangeDown = 6, kExchangeUp = 7, kInsertTimes = 8, kInsertRunners = 9;
inline constexpr int kRunners = 1, kTimes = 2;
inline constexpr int kSeenRunner = 1, kSeenTime = 2, kSeen = 64;
inline constexpr int kSeenPlaces = 3;
inline constexpr int kFields = 13;
// The answer: the outcome, the place it names, and its flags.
inline constexpr int kReplyNumbers = 3;
// Outcomes: made, a place no longer as seen, it would part a runner from his own read's time,
// no room, not made, it would make the time of the place named negative.
inline constexpr int kMade = 0, kMoved = 1, kSplitsPair = 2, kFull = 3, kFailed = 4, kNegativeTime = 5;
// Flags: the cursor goes with the row (Alt+Up, Alt+Down); F5 makes it with whole places.
inline constexpr int kFollows = 1, kWholeInF5 = 2;
}  // namespace block_change

// The fields of "editPlaces". kind: a delete, an erase from the place on, a placeholder put in
// before the place, or taken out again wherever it stands; parts: the halves it changes
// (typed_entry::kRunner, kTime) and which the timer saw at the place (kRunnerSeen, kTimeSeen:
// a value not seen lies past its list); the last two fields: the counts shown (an erase),
// else 0.
//
// A put-back (kPutBack, Ctrl+Z) of what a delete took:
// "editPlaces|4|place|parts|record|time|marks|0|beforeRecord|beforeTime|afterRecord|afterTime";
// parts: the halves put back (kRunner, kTime; both: a whole place with its marks, of which a
// workstation sends only the together mark), the runner and the time that go back (kRunnerSeen,
// kTimeSeen), and the halves of its neighbours then (kBeforeRunner .. kAfterTime; a half not
// there lies past its list).
namespace place_edit {
inline constexpr int kDelete = 0, kEraseFrom = 1, kInsertPlaceholder = 2, kRemovePlaceholder = 3, kPutBack = 4;
inline constexpr int kBeforeRunner = 16, kBeforeTime = 32, kAfterRunner = 64, kAfterTime = 128;
// The numbers after the operation: of an edit, of a put-back.
inline constexpr int kFields = 7, kPutBackFields = 11;
// The answer: the outcome (typed_entry's), the place, the finisher and time counts afterwards,
// whether a delete took the whole place, and that place's marks.
inline constexpr int kReplyNumbers = 6;
}  // namespace place_edit

// "load", "loadBibs" and "loadTimes" read result files again and keep the reads the event held
// since the files were written. They answer six numbers: the reads kept, the reads that could
// not be stored again, the place the reload was refused at (0: it was made; above 0 nothing
// changed) and why (1: a place whose runner and time came from one read would part, 2: a runner
// would take another runner's read time), the typed entries that went and the times that now
// wait for their runners; or "NAK" when the files could not be read.
inline constexpr int kLoadReplyNumbers = 6;

// The workstation's "Results" requests fit in 127 characters, a block change in 255.
inline constexpr size_t kResultsRequestLimit = 127;
inline constexpr size_t kBlockRequestLimit = 255;
// The text answer to a change: read at most this much.
inline constexpr size_t kResultsChangeReplyLimit = 127;
// The most entries one array of a whole store may hold; a larger count is refused before
// anything is allocated.
inline constexpr int kMaxResultsSnapshotEntries = 4000000;
// The most entries a range copy may ask for.
inline constexpr int kMaxResultsRangeEntries = 4000000;

// The request "Results|event|operation|fields..."; nullopt when it cannot be sent as meant:
// an empty event name, a name or a text field holding the separator or a control character
// (it would change the request's fields), or a request longer than the limit.
std::optional<std::string> resultsRequest(std::string_view event, std::string_view operation,
                                          const std::vector<std::string>& fields = {},
                                          size_t limit = kResultsRequestLimit);

// How far a block reply of `expected` bytes has come. While what arrived may still be "NAK"
// (or the beginning of it), only the server's silence after it (`quiet`: nothing more came
// within the settle time) tells: "NAK" then is a refusal, anything else the block when it is
// whole. Whole when all of it arrived; More when more is due (or the silence must be waited
// for); Wrong when it went beyond the block.
enum class BlockProgress { Whole, Refusal, More, Wrong };
BlockProgress blockProgress(std::string_view received, size_t expected, bool quiet);
// True while what arrived is "NAK" or the beginning of it.
bool mayBeRefusal(std::string_view received);
// The bytes to read first: as many as tell a refusal from data (3), or the whole block when
// it is shorter.
size_t blockFirstRead(size_t expected);
// How much to read at most while waiting for the silence that tells a refusal.
size_t blockQuietReadLimit(std::string_view received, size_t expected);

// A 4-byte number; nullopt unless exactly 4 bytes.
std::optional<int> parseResultsNumber(std::string_view reply);
// The answer of the place computations: the count the place is out of, then the place.
struct ResultsPlace {
    int count = 0;
    int place = 0;
};
std::optional<ResultsPlace> parseResultsPlace(std::string_view reply);
// `count` numbers; nullopt unless exactly count * 4 bytes.
std::optional<std::vector<int>> parseResultsNumbers(std::string_view reply, int count);
// `count` keys of `length` bytes each; nullopt unless exactly that many bytes.
std::optional<std::string> parseResultsKeys(std::string_view reply, int count, int length);
// The same, followed by the NUL that ends the search keys of getAllSearchData.
std::optional<std::string> parseResultsSearchKeys(std::string_view reply, int count, int length);
// The size of a key reply, nullopt when count or length is out of range or the size too big.
std::optional<size_t> resultsKeysSize(int count, int length);
// The answer to a change: true only for "ACK".
bool resultsChangeDone(std::string_view reply);

// The answer to "storeRead": what became of the read, then the read the server holds under
// its id (the one sent, unless the desk used the id for another read of the event before),
// four numbers. A read the race can never hold is refused for good: sending it again changes
// nothing.
struct StoredReadReply {
    int answer = 0;  // 0 stored, > 0 the place of the runner's earlier read, < 0 refused for good
    int kind = 0;
    int record = 0;
    int time = 0;
    bool operator==(const StoredReadReply&) const = default;
};
inline constexpr size_t kStoredReadReplySize = 16;
// The answers of a read refused for good.
inline constexpr int kReadRefusedRecord = -1;  // the race holds no such live record
inline constexpr int kReadRefusedTime = -2;    // a negative time
inline constexpr int kReadRefusedKind = -3;    // no read of that kind
std::string storedReadReplyBytes(const StoredReadReply& reply);
// Nothing unless exactly four numbers.
std::optional<StoredReadReply> parseStoredReadReply(std::string_view reply);
// Why a read was refused for good, for the timer.
std::string storedReadRefusalText(int answer);

// A whole store as the server sends it: the finish order, then the times, each with its
// count in element 0.
struct ResultsSnapshot {
    std::vector<int> finorder;
    std::vector<int> timing;
};
// The count that begins one array; nullopt when it is negative or above the limit.
std::optional<int> parseSnapshotCount(std::string_view fourBytes);
// A whole store from its bytes; nullopt when an array is short, a count is refused or bytes
// are left over. Both counts end as the smaller of the two, as the workstation keeps them.
std::optional<ResultsSnapshot> parseResultsSnapshot(std::string_view reply);
// Makes both counts of a snapshot read as received the smaller of the two.
void settleSnapshotCounts(ResultsSnapshot& snapshot);

}  // namespace protocol

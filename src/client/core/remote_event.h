#pragma once
// RemoteEvent: one event of the server's race on the workstation. It keeps the event's
// definition (read from the events file fetched from the server) and its capacity; its finish
// order and times stay on the server, and every results operation is a "Results" request
// under the event's name (client/core/results_requests.h). Each returns the failure value of
// its operation when the server refuses it or the link fails: -1 for places, entries and
// times, 0 for counts, kResultsNotDone or true (refused) for changes, nullopt or null for
// copies. A derived event (deriveEvent) is a LocalEventResults holding a snapshot of the
// server's results. It is the one event outside the race database built on LocalEventResults:
// the definition and the capacity are kept as the race database keeps them.

#include "core/protocol/results_replies.h"
#include "racedb/results_reload.h"
#include "racedb/results_store.h"

#include <optional>
#include <string>
#include <vector>

class TCPClient;

class RemoteEvent : public LocalEventResults {
public:
    // The capacity follows the record count (kNumberDefault) until set.
    RemoteEvent(TCPClient& link, const std::string& name);

    int getN_bibs() override;
    int getN_times() override;
    bool setN_bibs(int n, bool mark) override;
    bool setN_times(int n, bool mark) override;
    // The capacity is only a number here: 1 to kMaxResultsCapacity, else logged and kept.
    void SetAllocatedMemorySize(int n) override;
    int getAllocatedMemorySize() override;
    // Raises the number (the server's event keeps the room).
    int AllocateNewMemorySize(int n) override;

    int getFin(int place) override;
    int getTime(int place) override;
    bool getBib(int place, std::string& bib) override;

    int setFin(int record) override;
    int setFin(int place, int record) override;
    bool insertFin(int place, int record) override;
    bool deleteFin(int place) override;
    int setTime(int time) override;
    int setTime(int place, int time) override;
    int insertTime(int place, int time) override;
    bool deleteTime(int place) override;

    int didFinish(int record, int time) override;
    int getLaps(int record) override;
    int getLapsDiff(int record, int time) override;
    int findFin(int record) override;
    int findLastFin(int record) override;
    int findBib(int from, int field, const std::string& text) override;

    std::optional<std::string> getBibsInNewlyAllocatedArray(int i1, int i2) override;
    std::optional<std::vector<int>> getFinsInNewlyAllocatedArray(int i1, int i2) override;
    std::optional<std::vector<int>> getTimesInNewlyAllocatedArray(int i1, int i2) override;
    std::optional<std::vector<int>> getSelectTimesInNewlyAllocatedArray(int i1, int i2) override;
    std::optional<std::string> getAllSearchData(int field, int i1, int i2) override;
    std::vector<int> getSelectIndex() override;

    void fetchCounts() override;
    int countsChanged() override;

    bool load() override;
    bool loadBibs() override;
    bool loadTimes() override;
    // The server reads the files again and stores again the reads since they were written
    // (racedb/results_reload.h): what became of those reads; nullopt when refused or not reached.
    std::optional<ReadsKept> reload(ResultsLoad what);
    bool save() override;
    bool saveBibs() override;
    bool saveTimes() override;

    int computePlace(int record, int field, int& count) override;
    int computePlaceNet(int record, int field, int& count) override;
    int computePlaceWaves(int record, const std::string& startEvent, int field, int& count) override;
    int averageLap(int record) override;
    int fastestLap(int record) override;
    int lastLap(int record) override;

    // The server has no sort of a store: refused (kResultsNotDone).
    int sortByTime() override;
    int sortByBib() override;
    // A snapshot of the server's results (null when it did not come whole).
    std::unique_ptr<EventResults> deriveEvent(EventResults* second, bool combine, bool plus) override;
    // A device read goes to the workstation's read queue (device_read_queue.h): Queued.
    ReadStore storeRead(ReadKind kind, int record, int time) override;
    // The server's places that wait for a time.
    std::optional<TimeWaits> timeWaits() override;
    // A typed entry, stored by the server where the timer meant it: one request.
    EntryStored storeEntry(const EditorEntry& entry) override;
    // A block change, made by the server in one step from what the timer saw: one request.
    BlockDone changeBlock(const BlockChange& change) override;
    // The editor's deletes, erases and placeholders, resolved by the server: one request.
    EditDone editPlaces(const EditorEdit& edit) override;
    // Whole places on the server: kResultsNotDone when refused or not reached.
    int insertPlace(int place, int record, int time, unsigned flags) override;
    int setPlace(int place, int record, int time, unsigned flags) override;
    int deletePlace(int place, int record) override;
    int swapPlaces(int a, int b, unsigned halves) override;
    int firstTogether(int from) override;
    int placeFlags(int place) override;

private:
    // The request of an operation on this event; nullopt (logged) when it cannot be sent.
    std::optional<std::string> request(const char* operation, const std::vector<std::string>& fields = {},
                                       size_t limit = protocol::kResultsRequestLimit);
    // A number, or `failure`.
    int number(const char* operation, const std::vector<std::string>& fields, int failure);
    // A change: true when made.
    bool change(const char* operation, const std::vector<std::string>& fields = {});
    int place(const char* operation, const std::vector<std::string>& fields, int& count);
    std::optional<std::vector<int>> numbers(const char* operation, int i1, int i2);

    TCPClient& link_;
    int capacity_ = 0;  // the event's capacity as the server's events file gives it
};

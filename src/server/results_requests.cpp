// "Results" requests: one operation on the results store of one event, named by the event
// (without case) and the operation.

#include "core/debug_log.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "racedb/database_state.h"
#include "racedb/results_store.h"
#include "racedb/search_area.h"
#include "server/request_rights.h"
#include "server/tcp_server.h"

#include <algorithm>
#include <functional>
#include <map>

using namespace protocol;

namespace {

enum class Need { Read, Change, DeviceRead, Save, Count };

struct ResultsOperation {
    size_t fields;              // fields after the operation
    std::vector<size_t> texts;  // fields (from 1) that are texts; the others are numbers
    Need need;
};

const std::map<std::string, ResultsOperation>& resultsOperations() {
    static const std::map<std::string, ResultsOperation> operations = {
        {"getN_times", {0, {}, Need::Read}},
        {"getN_bibs", {0, {}, Need::Read}},
        {"save", {0, {}, Need::Save}},
        {"saveBibs", {0, {}, Need::Save}},
        {"saveTimes", {0, {}, Need::Save}},
        {"load", {0, {}, Need::Change}},
        {"loadBibs", {0, {}, Need::Change}},
        {"loadTimes", {0, {}, Need::Change}},
        {"setN_bibs", {1, {}, Need::Count}},
        {"setN_times", {1, {}, Need::Count}},
        {"getBib", {1, {}, Need::Read}},
        {"getBibs", {2, {}, Need::Read}},
        {"getTimes", {2, {}, Need::Read}},
        {"getFins", {2, {}, Need::Read}},
        {"getAllSearchData", {3, {}, Need::Read}},
        {"setupSearchField", {2, {}, Need::Read}},
        {"getSelectTimes", {2, {}, Need::Read}},
        {"getSelectIndex", {0, {}, Need::Read}},
        {"getTime", {1, {}, Need::Read}},
        {"getFin", {1, {}, Need::Read}},
        {"findBib", {3, {3}, Need::Read}},
        {"didFinish", {2, {}, Need::DeviceRead}},
        {"findFin", {1, {}, Need::Read}},
        {"findLastFin", {1, {}, Need::Read}},
        {"computePlace", {2, {}, Need::Read}},
        {"computePlaceNet", {2, {}, Need::Read}},
        {"computePlaceWaves", {3, {1}, Need::Read}},
        {"getLaps", {1, {}, Need::Read}},
        {"getLapsDiff", {2, {}, Need::Read}},
        {"setFin", {2, {}, Need::Change}},
        {"setFinEnd", {1, {}, Need::DeviceRead}},
        {"insertFin", {2, {}, Need::Change}},
        {"setTime", {2, {}, Need::Change}},
        {"setTimeEnd", {1, {}, Need::DeviceRead}},
        {"insertTime", {2, {}, Need::Change}},
        {"deleteFin", {1, {}, Need::Change}},
        {"deleteTime", {1, {}, Need::Change}},
        {"getRESDEF", {0, {}, Need::Read}},
        {"getRESDEFCombine", {0, {}, Need::Read}},
        {"getRESDEFMinus", {1, {1}, Need::Read}},
        {"getRESDEFPlus", {1, {1}, Need::Read}},
        {"averageLap", {1, {}, Need::Read}},
        {"lastLap", {1, {}, Need::Read}},
        {"fastestLap", {1, {}, Need::Read}},
    };
    return operations;
}

bool hasRight(Need need, const RoleRecord& role, int count) {
    switch (need) {
    case Need::Read: return canReadResults(role);
    case Need::Change: return canChangeResults(role);
    case Need::DeviceRead: return canRecordReads(role);
    case Need::Save: return canChangeResults(role) || canRecordReads(role) || canInitialiseResults(role);
    case Need::Count: return count == 0 ? canInitialiseResults(role) : canChangeResults(role);
    }
    return false;
}

// An event's finish order and times from element 0 (the count), each count + 1 integers.
std::pair<std::vector<int>, std::vector<int>> wholeStore(EventResults& e) {
    std::lock_guard lock(e.mutex);
    std::vector<int> fins = ResultsAccess::finorder(e);
    std::vector<int> times = ResultsAccess::timing(e);
    auto cut = [](std::vector<int>& v) {
        if (v.empty()) v.push_back(0);
        size_t count = static_cast<size_t>(std::max(0, v[0]));
        v.resize(std::min(v.size(), count + 1));
    };
    cut(fins);
    cut(times);
    return {fins, times};
}

}  // namespace

void TCPServer::resultsRequest(const Message& m) {
    const std::string eventName = m.text(1);
    const std::string operation = m.text(2);
    const std::string request = std::string(kResults) + "|" + operation;
    EventResults* event = m.field(1) ? findResdefByName(eventName) : nullptr;
    if (!event) {
        refuse(request, "no event \"" + eventName + "\"");
        return;
    }
    auto found = resultsOperations().find(operation);
    if (found == resultsOperations().end()) {
        DebugLog("Unknown Result command: %s", operation.c_str());
        sendNak();
        return;
    }
    const ResultsOperation& op = found->second;
    if (!m.endsAfter(3 + op.fields)) {
        refuse(request, "too many fields");
        return;
    }
    std::vector<int> n(op.fields + 1, 0);
    // A change is made only with every number given; a read takes a missing one as 0.
    const bool change = op.need != Need::Read;
    for (size_t i = 1; i <= op.fields; ++i) {
        if (std::find(op.texts.begin(), op.texts.end(), i) != op.texts.end()) continue;
        std::optional<int> value = change ? m.strictNumber(2 + i) : numberField(m, 2 + i);
        if (!value) {
            refuse(request, "a missing or non-numeric number");
            return;
        }
        n[i] = *value;
    }
    if (!allowed(hasRight(op.need, role_, n.size() > 1 ? n[1] : 0), request)) return;
    EventResults& e = *event;
    auto text = [&m](size_t i) { return m.text(2 + i); };
    auto sendInts = [this](const std::optional<std::vector<int>>& values) {
        if (values) sendBytes(intArrayBytes(*values));
        else sendNak();
    };

    // ---- Changes: "ACK" whatever the store says (it logs its own range errors) ----
    static const std::map<std::string, std::function<void(EventResults&, const std::vector<int>&)>> changes = {
        {"save", [](EventResults& e, const std::vector<int>&) { e.save(); }},
        {"saveBibs", [](EventResults& e, const std::vector<int>&) { e.saveBibs(); }},
        {"saveTimes", [](EventResults& e, const std::vector<int>&) { e.saveTimes(); }},
        {"load", [](EventResults& e, const std::vector<int>&) { e.load(); }},
        {"loadBibs", [](EventResults& e, const std::vector<int>&) { e.loadBibs(); }},
        {"loadTimes", [](EventResults& e, const std::vector<int>&) { e.loadTimes(); }},
        {"setN_bibs", [](EventResults& e, const std::vector<int>& n) { e.setN_bibs(n[1], true); }},
        {"setN_times", [](EventResults& e, const std::vector<int>& n) { e.setN_times(n[1], true); }},
        {"setFin", [](EventResults& e, const std::vector<int>& n) { e.setFin(n[1], n[2]); }},
        {"setFinEnd", [](EventResults& e, const std::vector<int>& n) { e.setFin(n[1]); }},
        {"insertFin", [](EventResults& e, const std::vector<int>& n) { e.insertFin(n[1], n[2]); }},
        {"setTime", [](EventResults& e, const std::vector<int>& n) { e.setTime(n[1], n[2]); }},
        {"setTimeEnd", [](EventResults& e, const std::vector<int>& n) { e.setTime(n[1]); }},
        {"insertTime", [](EventResults& e, const std::vector<int>& n) { e.insertTime(n[1], n[2]); }},
        {"deleteFin", [](EventResults& e, const std::vector<int>& n) { e.deleteFin(n[1]); }},
        {"deleteTime", [](EventResults& e, const std::vector<int>& n) { e.deleteTime(n[1]); }},
    };
    if (auto change = changes.find(operation); change != changes.end()) {
        change->second(e, n);
        sendAck();
        return;
    }

    // ---- Single integers ----
    static const std::map<std::string, std::function<int(EventResults&, const std::vector<int>&)>> integers = {
        {"getN_times", [](EventResults& e, const std::vector<int>&) { return e.getN_times(); }},
        {"getN_bibs", [](EventResults& e, const std::vector<int>&) { return e.getN_bibs(); }},
        {"didFinish", [](EventResults& e, const std::vector<int>& n) { return e.didFinish(n[1], n[2]); }},
        {"findFin", [](EventResults& e, const std::vector<int>& n) { return e.findFin(n[1]); }},
        {"findLastFin", [](EventResults& e, const std::vector<int>& n) { return e.findLastFin(n[1]); }},
        {"getLaps", [](EventResults& e, const std::vector<int>& n) { return e.getLaps(n[1]); }},
        {"getLapsDiff", [](EventResults& e, const std::vector<int>& n) { return e.getLapsDiff(n[1], n[2]); }},
        {"averageLap", [](EventResults& e, const std::vector<int>& n) { return e.averageLap(n[1]); }},
        {"lastLap", [](EventResults& e, const std::vector<int>& n) { return e.lastLap(n[1]); }},
        {"fastestLap", [](EventResults& e, const std::vector<int>& n) { return e.fastestLap(n[1]); }},
    };
    if (auto integer = integers.find(operation); integer != integers.end()) {
        sendInt(integer->second(e, n));
        return;
    }

    if (operation == "getTime" || operation == "getFin") {
        const bool times = operation == "getTime";
        int value = -1;
        {
            std::lock_guard lock(e.mutex);
            const std::vector<int>& a = times ? ResultsAccess::timing(e) : ResultsAccess::finorder(e);
            if (!a.empty() && n[1] >= 0 && n[1] <= a[0] && static_cast<size_t>(n[1]) < a.size())
                value = a[static_cast<size_t>(n[1])];
        }
        sendInt(value);
        return;
    }
    if (operation == "findBib") {
        sendInt(e.findBib(n[1], n[2], text(3)));
        return;
    }
    if (operation == "computePlace" || operation == "computePlaceNet" || operation == "computePlaceWaves") {
        int count = 0, place = 0;
        if (operation == "computePlace") place = e.computePlace(n[1], n[2], count);
        else if (operation == "computePlaceNet") place = e.computePlaceNet(n[1], n[2], count);
        else place = e.computePlaceWaves(n[2], text(1), n[3], count);
        sendBytes(intBytes(count) + intBytes(place));
        return;
    }
    if (operation == "getBib") {
        std::string bib;
        if (n[1] < 1 || !e.getBib(n[1], bib)) {
            refuse(request, "place " + std::to_string(n[1]) + " is out of range");
            return;
        }
        sendBytes(bib);
        return;
    }
    if (operation == "getBibs") {
        std::optional<std::string> bibs = e.getBibsInNewlyAllocatedArray(n[1], n[2]);
        if (bibs) sendBytes(*bibs);
        else sendNak();
        return;
    }
    if (operation == "getTimes") {
        DebugLog("getTimes:%d,%d", n[1], n[2]);
        sendInts(e.getTimesInNewlyAllocatedArray(n[1], n[2]));
        return;
    }
    if (operation == "getFins") {
        sendInts(e.getFinsInNewlyAllocatedArray(n[1], n[2]));
        return;
    }
    if (operation == "getSelectTimes") {
        sendInts(e.getSelectTimesInNewlyAllocatedArray(n[1], n[2]));
        return;
    }
    if (operation == "getSelectIndex") {
        sendBytes(intArrayBytes(e.getSelectIndex()));
        return;
    }
    if (operation == "getAllSearchData") {
        std::optional<std::vector<int>> fins = e.getFinsInNewlyAllocatedArray(n[2], n[3]);
        if (!fins) {
            refuse(request, "places out of range");
            return;
        }
        DatabaseState& db = dbState();
        std::string block;
        {
            DatabaseState::ReadLock lock = db.readLock();
            SearchArea* area = findSearchArea(db.searchAreas, n[1]);
            if (area) {
                const size_t length = static_cast<size_t>(area->searchLength);
                block.assign(fins->size() * length + 1, ' ');
                for (size_t k = 0; k < fins->size(); ++k) {
                    int r = (*fins)[k];
                    if (r >= 0 && r < area->capacity()) block.replace(k * length, length, area->key(r), length);
                }
                block.back() = '\0';
            }
        }
        if (block.empty()) refuse(request, "field " + std::to_string(n[1]) + " has no search area");
        else sendBytes(block);
        return;
    }
    if (operation == "setupSearchField") {
        DatabaseState& db = dbState();
        std::string keys;
        bool inRange;
        {
            DatabaseState::ReadLock lock = db.readLock();
            inRange = n[1] >= 0 && n[1] < db.n_records && n[2] >= 0;
            int left = n[2];
            for (SearchArea* a = db.searchAreas ? db.searchAreas->next : nullptr; inRange && a && left > 0;
                 a = a->next, --left) {
                if (n[1] >= a->capacity()) {
                    inRange = false;
                    break;
                }
                keys.append(a->key(n[1]), static_cast<size_t>(a->searchLength));
            }
        }
        if (!inRange) refuse(request, "record or count out of range");
        // No key to send is an empty answer: the client asked for none.
        else if (!keys.empty()) sendBytes(keys);
        return;
    }

    // ---- Whole stores ----
    std::unique_ptr<EventResults> derived;
    if (operation == "getRESDEFCombine") {
        derived = e.deriveEvent(nullptr, true, false);
    } else if (operation == "getRESDEFMinus" || operation == "getRESDEFPlus") {
        EventResults* other = findResdefByName(text(1));
        if (!other) {
            refuse(request, "no event \"" + text(1) + "\"");
            return;
        }
        derived = e.deriveEvent(other, false, operation == "getRESDEFPlus");
    }
    auto [fins, times] = wholeStore(derived ? *derived : e);
    if (!sendBytes(intArrayBytes(fins))) {
        sendNak();
        return;
    }
    if (!sendBytes(intArrayBytes(times))) sendNak();
}

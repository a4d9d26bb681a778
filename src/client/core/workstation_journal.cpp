/*
 * Sorts a journal's records, taken in the order they were kept, into reads to send again and
 * records to parse again. One pass gathers the ids the server took, the reads on their way and the
 * blocks; a second one drops the taken and repeated reads.
 */
#include "client/core/workstation_journal.h"

#include <unordered_set>

namespace {

bool otherKind(const std::string& record) {
    return decodeSentRead(record) || decodeReadTaken(record) || decodePollEnd(record) || decodeSentReadIds(record);
}

}  // namespace

bool parsedAgain(const std::string& record) { return !otherKind(record); }

JournalPutBack workstationPutBack(const std::vector<std::string>& records) {
    std::vector<JournalSentRead> sent;
    std::unordered_set<std::string> taken;
    std::vector<std::string> carry, blocks;
    for (const std::string& record : records) {
        if (std::optional<std::string> id = decodeReadTaken(record)) {
            taken.insert(std::move(*id));
        } else if (std::optional<JournalSentRead> read = decodeSentRead(record)) {
            sent.push_back(std::move(*read));
        } else if (std::optional<std::vector<std::string>> end = decodePollEnd(record)) {
            // Only the blocks and the carried records start over here; sent and taken go on
            // growing over the whole journal.
            blocks.clear();
            carry.clear();
            for (std::string& kept : *end) {
                if (std::optional<JournalSentRead> read = decodeSentRead(kept)) sent.push_back(std::move(*read));
                else if (!otherKind(kept)) carry.push_back(std::move(kept));
            }
        } else if (!decodeSentReadIds(record)) {
            blocks.push_back(record);
        }
    }
    JournalPutBack out;
    std::unordered_set<std::string> seen;
    // The filter waits for the end of the records, since an id may be taken after its read was
    // kept. Reads 5, 6, 5 with 6 taken give one 5.
    for (JournalSentRead& read : sent)
        if (!taken.count(read.id) && seen.insert(read.id).second) out.sent.push_back(std::move(read));
    out.parse = std::move(carry);
    out.parse.insert(out.parse.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    return out;
}

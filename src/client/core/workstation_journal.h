#pragma once
// What a workstation's read journal (workstation_reads.h) holds to put back, from its records
// in order: the reads on their way that the server has not taken, with their ids, and the
// records to parse again: what the last poll's end left (the reads that wait for an answer,
// the bytes not finished into reads) and the blocks the rows took after it. A poll's end
// stands for every block before it; the reads on their way are every read kept, by any
// poll's end or alone, less those the server took. Records of other kinds (a server's ids)
// are no workstation's and are passed over.

#include "timing/journal_block.h"

#include <string>
#include <vector>

struct JournalPutBack {
    std::vector<JournalSentRead> sent;  // in the order kept, each id once
    std::vector<std::string> parse;
};

JournalPutBack workstationPutBack(const std::vector<std::string>& records);
// Whether a record kept after the put-back began is one to parse (a block, a read that waits).
bool parsedAgain(const std::string& record);

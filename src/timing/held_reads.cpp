#include "timing/held_reads.h"

std::vector<HeldRead> HeldReads::takeAnswered() {
    std::vector<HeldRead> answered;
    std::deque<HeldRead> waiting;
    for (HeldRead& r : reads_) {
        if (questionOpen(r.location) || chipQuestionOpen(r.chip)) waiting.push_back(std::move(r));
        else answered.push_back(std::move(r));
    }
    reads_ = std::move(waiting);
    return answered;
}

std::vector<HeldRead> HeldReads::takeAll() {
    std::vector<HeldRead> all(std::make_move_iterator(reads_.begin()), std::make_move_iterator(reads_.end()));
    reads_.clear();
    return all;
}

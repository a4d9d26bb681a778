#include "racedb/record_text_list.h"

RecordTextList::RecordTextList(int size) : texts_(static_cast<size_t>(size > 0 ? size : 0)) {}

int RecordTextList::size() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(texts_.size());
}

void RecordTextList::put(int record, const std::string& text) {
    if (record < 0) return;
    std::lock_guard lock(mutex_);
    if (static_cast<size_t>(record) >= texts_.size()) texts_.resize(static_cast<size_t>(record) + 1);
    texts_[static_cast<size_t>(record)] = text;
}

std::string RecordTextList::get(int record) const {
    std::lock_guard lock(mutex_);
    return record >= 0 && static_cast<size_t>(record) < texts_.size() ? texts_[static_cast<size_t>(record)]
                                                                      : std::string();
}

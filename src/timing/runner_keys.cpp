#include "timing/runner_keys.h"

#include "core/settings.h"
#include "racedb/record_store.h"

void forEachChipArea(bool withBibArea, const std::function<bool(int area, int length, bool rightJustified)>& visit) {
    const int areas = Settings.chipFields;
    RecordStore& store = recordStore();
    for (int i = withBibArea ? 0 : 1; i < areas; ++i) {
        RecordStore::KeyForm form;
        if (store.keyForm(i, form) != RecordStatus::Ok) return;
        if (visit(i, form.length, form.rightJustified)) return;
    }
}

void prepareChipAreaLookUps() {
    forEachChipArea(true, [](int area, int, bool) {
        (void)recordStore().prepareKeyLookUps(area);
        return false;
    });
}

int recordOfKey(int area, const std::string& key) {
    int found = -1;
    switch (recordStore().findKey(area, key, found)) {
    case RecordStatus::Ok: return found;
    // No such key, or a key the search cannot hold.
    case RecordStatus::NotFound:
    case RecordStatus::OutOfRange: return -1;
    default: return kLookupFailed;
    }
}

int bibKeyLength() {
    RecordStore::KeyForm form;
    return recordStore().keyForm(0, form) == RecordStatus::Ok ? form.length : 0;
}

std::string rightJustified(const std::string& text, int length) {
    const size_t size = static_cast<size_t>(std::max(length, 0));
    std::string key = text.substr(0, size);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return std::string(size - key.size(), ' ') + key;
}

std::string bibKey(const std::string& bib, int keyLength, bool allZeros) {
    if (keyLength <= 0) return {};
    const size_t length = static_cast<size_t>(keyLength);
    std::string key =
        bib.size() < length ? std::string(length - bib.size(), '0') + bib : bib.substr(bib.size() - length);
    const size_t limit = allZeros ? length : length - 1;
    for (size_t i = 0; i < limit && key[i] == '0'; ++i) key[i] = ' ';
    return key;
}

std::string recordBibKey(int record) {
    std::string key;
    return recordStore().keyOf(0, record, key) == RecordStatus::Ok ? key : std::string();
}

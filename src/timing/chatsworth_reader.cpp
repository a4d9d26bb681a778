// The Chatsworth card reader: greeted as its row starts, when CHATSWOR.FLD is read; each card
// line is decoded into the data fields of the data-entry screen that the file names, in one of
// the reader's two card layouts.

#include "timing/chatsworth_family.h"

#include "core/function_name.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "platform/file_access.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"
#include "timing/device_log.h"
#include "timing/device_ui.h"
#include "timing/serial_io.h"

#include <cstdio>
#include <strings.h>

#include <cstring>
#include <string>

namespace {

// Each line is padded or cut to this length, so the fixed columns read below, up to 77, exist even
// on a short line.
constexpr size_t kCardLength = 80;

// Characters from..to (1-based) of the card.
std::string_view chars(const std::string& card, size_t from, size_t to) {
    // Both ends count: 2 to 3 gives two characters from offset 1. The view points into the card,
    // which must outlive it.
    return std::string_view(card).substr(from - 1, to - from + 1);
}

// One letter of a three-column group: the first column that is not blank decides.
char groupLetter(const std::string& card, size_t first, bool layoutOne) {
    // The digit picks a block of three letters and its column the letter within it: in layout one
    // "1" in the first column is A and "2" in the third is F; in the other layout "0" in the first
    // column is A. Layout one takes "0" as blank. Any other character ends the search with a
    // space.
    for (size_t k = 0; k < 3; ++k) {
        char c = card[first - 1 + k];
        if (c == ' ' || (layoutOne && c == '0')) continue;
        if (layoutOne) {
            if (c >= '1' && c <= '9') return static_cast<char>('A' + 3 * (c - '1') + static_cast<int>(k));
        } else if (c >= '0' && c <= '8') {
            return static_cast<char>('A' + 3 * (c - '0') + static_cast<int>(k));
        }
        return ' ';
    }
    return ' ';
}

// The first and second word of a name.
void nameWords(std::string_view name, std::string_view& first, std::string_view& second) {
    // "  ANNA  LEE K" gives "ANNA" and "LEE"; further words are ignored, and a missing word stays
    // empty.
    size_t a = name.find_first_not_of(' ');
    first = {};
    second = {};
    if (a == std::string::npos) return;
    size_t b = name.find(' ', a);
    first = name.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a);
    if (b == std::string_view::npos) return;
    size_t c = name.find_first_not_of(' ', b);
    if (c == std::string_view::npos) return;
    size_t d = name.find(' ', c);
    second = name.substr(c, d == std::string_view::npos ? std::string_view::npos : d - c);
}

}  // namespace

void ChatsworthFamily::greet(SerialIO& row) {
    hasLp2367 = false;
    hasF10 = false;
    static constexpr unsigned char kStart[12] = {0x12, 0x52, 0x37, 0x37, 0x37, 0x34,
                                                 0x12, 0x48, 0x37, 0x37, 0x12, 0x45};
    row.write_bytes(reinterpret_cast<const char*>(kStart), sizeof kStart);
    letWindowsRun(1000);
    int count = 0;
    // A reader that does not answer is only reported; the field file is read all the same.
    row.read(count);
    if (count == 0) NOTICE(LOG_WARNING, QV_HERE, "Chatsworth not responding");

    // A race file: a workstation fetches it from the server when it has no copy.
    const std::string path = raceFiles().openForReading("CHATSWOR.FLD");
    FILE* file = path.empty() ? nullptr : platform::openFile(path, "r");
    if (!file) {
        NOTICE(LOG_WARNING, QV_HERE, "Can't find file CHATSWOR.FLD");
        return;
    }
    fieldMap.fill(-1);
    size_t next = 0;
    std::string line;
    RecordStore& store = recordStore();
    while (readLine(line, 80, file)) {
        // Option words take no slot, so they may stand anywhere among the field names without
        // shifting them.
        if (strcasecmp(line.c_str(), "LP2367") == 0) {
            hasLp2367 = true;
        } else if (strcasecmp(line.c_str(), "F10") == 0) {
            hasF10 = true;
        } else if (next < fieldMap.size()) {
            int entryNumber = -1;
            // The order of the names ties them to the card values. An unknown name still uses up
            // its slot, as -1, so that later names keep theirs; names after the tenth are ignored.
            fieldMap[next++] = store.fieldNumber(line, entryNumber) == RecordStatus::Ok ? entryNumber : -1;
        }
    }
    std::fclose(file);
}

void ChatsworthFamily::card(SerialIO&, const char* line) {
    std::string card(line);
    card.resize(kCardLength, ' ');
    // These views point into `card` and `name`, so neither may change once its values are taken.
    std::string_view values[kChatsworthFields];
    std::string name;
    int count;
    if (hasF10) {
        count = 8;
        for (size_t i = 0; i < 71; ++i) {
            char& c = card[i];
            // "/" becomes "1" and S to Z become "2" to "9", so T reads as "3".
            if (c == '/') c = '1';
            else if (c >= 'S' && c <= 'Z') c = static_cast<char>('2' + (c - 'S'));
            // Columns 1 to 10 and 68 to 71 then move up by one, "9" turning to "0": a T there ends
            // as "4". The name columns between keep their digits for groupLetter.
            if ((i < 10 || (i >= 67 && i < 71)) && c >= '0' && c <= '9') c = c == '9' ? '0' : static_cast<char>(c + 1);
        }
        // This and the switch below test the shifted digits: a "0" on the card arrives here as "1"
        // and gives "M".
        values[0] = card[0] == '1' ? "M" : card[0] == '5' ? "F" : " ";
        values[1] = chars(card, 2, 3);
        switch (card[3]) {
        case '2': values[2] = "S"; break;
        case '4': values[2] = "M"; break;
        case '6': values[2] = "L"; break;
        case '8': values[2] = "X"; break;
        default: values[2] = " "; break;
        }
        values[3] = chars(card, 5, 9);
        values[4] = chars(card, 10, 10);
        // Nineteen groups of three fill columns 11 to 67, already translated by the loop above.
        for (size_t g = 0; g < 19; ++g) name += groupLetter(card, 11 + 3 * g, true);
        nameWords(name, values[5], values[6]);
        values[7] = chars(card, 68, 71);
    } else {
        count = 7;
        for (size_t g = 0; g < 20; ++g) name += groupLetter(card, 1 + 3 * g, false);
        nameWords(name, values[0], values[1]);
        values[2] = chars(card, 61, 62);
        // Column 64 is tested before column 63, so a card with "0" in both gives "F".
        values[3] = card[63] == '0' ? "F" : card[62] == '0' ? "M" : " ";
        values[4] = chars(card, 65, 69);
        values[5] = chars(card, 70, 72);
        values[6] = chars(card, 73, 77);
    }
    DeviceUi& ui = deviceUi();
    // Only the values of the layout in use are sent, and those without a known field are passed
    // over.
    for (int n = 0; n < count; ++n)
        if (fieldMap[static_cast<size_t>(n)] >= 0)
            ui.setDataEntryField(fieldMap[static_cast<size_t>(n)], std::string(values[n]));
    // The pause comes after the last field is set and before the record is saved.
    if (hasLp2367 && ui.dataEntryOpen()) {
        letWindowsRun(300);
        ui.saveDataEntryRecord();
    }
}

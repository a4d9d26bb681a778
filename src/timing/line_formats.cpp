// The text line formats of the serial and TCP timers, by device code. Each finished line is
// read into the row's time parts and event and stored as a bib, a time, a FinishLynx read or
// a chip read; a line a format cannot read stores nothing.

#include "core/settings.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_numbers.h"
#include "core/device_table.h"
#include "timing/serial_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The characters of columns from..to (1-based) of a line, blanks past its end.
std::string columns(const char* line, int from, int to) {
    std::string text;
    size_t length = std::strlen(line);
    for (int c = from; c <= to; ++c) text += static_cast<size_t>(c - 1) < length ? line[c - 1] : ' ';
    return text;
}

int columnsNumber(const char* line, int from, int to) {
    std::string text = columns(line, from, to);
    return fixedWidthNumber(text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

void SerialIO::parseLine(char* line, const TakenRead& taken) {
    switch (device) {
    case DEV_CHRONOMIX_727: {
        size_t length = std::strlen(line);
        if (length > 10 && line[10] == ' ') line[10] = '0';
        if (length > 13 && line[13] == ' ') line[13] = '0';
        int e, h, m, s, f;
        if (std::sscanf(line, " %1d %*2d %*3d %1d:%2d:%2d.%2d", &e, &h, &m, &s, &f) == 5) {
            readEvent = e;
            hours = h, minutes = m, seconds = s, fraction = f;
            tailTime();
        }
        break;
    }
    case DEV_ALGE_COMET: {
        char text[4];
        char c;
        int h, m, s, f;
        if (std::sscanf(line, "%3s%*c%*c  %c%2d:%2d:%2d.%3d", text, &c, &h, &m, &s, &f) == 6) {
            hours = h, minutes = m, seconds = s, fraction = f;
            tailTime();
        }
        break;
    }
    case DEV_ALGE_S4: {
        int h, m, s, f;
        if (std::strlen(line) >= 10 && std::sscanf(line + 9, "%2d:%2d:%2d.%3d", &h, &m, &s, &f) == 4) {
            hours = h, minutes = m, seconds = s, fraction = f;
            tailTime();
        }
        break;
    }
    case DEV_ALGE_TIMY: parseTimyLine(line, "%s %s %s", "%s C%1dM %2d:%2d:%f", "C%1dM %2d:%2d:%f"); break;
    case DEV_HEUER_520: parseTimyLine(line, "T %s %s %s", "T %s M%1d %2d:%2d:%f", "T M%1d %2d:%2d:%f"); break;
    case DEV_CHRONOMIX_737:
    case DEV_TIME_MACHINE: parse737Line(line); break;
    case DEV_AMB_ELITE: {
        char* soh = std::strchr(line, 1);
        if (!soh) break;
        char* record = soh + 1;
        if (*record == '#') {
            int first, second;
            if (std::sscanf(record, "#\t%d\t%*d\t%d\t", &first, &second) == 2) {
                hashRecordValue = first;
                setChipStatusValue2(second);
            }
        } else if (*record == '@') {
            champchip(record, nullptr, event, this, nullptr, nullptr, nullptr);
        }
        break;
    }
    case DEV_CHAMPIONCHIP:
    case DEV_IPICO:
    case DEV_JCHIP:
    case DEV_CHRONOTRACK:
    case DEV_WINNING_TIME_TCP:
    case DEV_CHIPTIMING:
    case DEV_RFID:
    case DEV_MYLAPS_BIBTAG:
    case DEV_MYLAPS_PROCHIP:
    case DEV_ORVANE_CLUB:
    case DEV_OPEN_INTERFACE:
    case DEV_ACTIVE_TIMING:
    case DEV_RACE_RESULT:
    case DEV_MACSHA: chipDecoderLine(line, taken); break;
    case DEV_DALVIN:
    case DEV_JCHIP_CHECKER: champchip(line, nullptr, event, this, nullptr, nullptr, nullptr); break;
    case DEV_PSION:
    case DEV_BAR_CODE: parsePsionLine(line); break;
    case DEV_HEUER:
    case DEV_HEUER_NET: parseHeuerLine(line); break;
    case DEV_FINISHLYNX: parseLynxLine(line); break;
    case DEV_CHATSWORTH: chatsworthCard(line); break;
    default: break;
    }
}

void SerialIO::chipDecoderLine(char* line, const TakenRead& taken) {
    switch (chipMode) {
    case 2: {
        std::string text(line);
        if (!is_repeated_chip_read(text)) {
            std::strncpy(line, text.c_str(), kLineBufferSize - 1);
            line[kLineBufferSize - 1] = '\0';
            champchip(line, nullptr, event, nullptr, nullptr, nullptr, nullptr, &chipDecoder);
        }
        break;
    }
    case CHIP_INSERT_MANUAL:
    case CHIP_INSERT_AUTO: {
        std::string text(line);
        if (!is_repeated_chip_read(text)) stuff_search_field(text, chipMode == CHIP_INSERT_AUTO, false);
        break;
    }
    case CHIP_TO_KEYBOARD: {
        std::string text(line);
        if (!is_repeated_chip_read(text)) type_chip_bib(text);
        break;
    }
    case kChipModeTcp: {
        if (std::strlen(line) < 20) break;
        std::string location = taken.location;
        champchip(line, nullptr, event, this, &location, taken.connectionName.c_str(), nullptr);
        break;
    }
    default: champchip(line, nullptr, event, this, nullptr, nullptr, nullptr); break;
    }
}

void SerialIO::parseTimyLine(char* line, const char* countPattern, const char* fivePattern, const char* fourPattern) {
    char w1[kLineBufferSize], w2[kLineBufferSize], w3[kLineBufferSize];
    int words = std::sscanf(line, countPattern, w1, w2, w3);
    int channel, h, m;
    float s;
    if (words == 3) {
        char bib[kLineBufferSize];
        if (std::sscanf(line, fivePattern, bib, &channel, &h, &m, &s) == 5) {
            int time = dayHundredths(h, m, 0, wholeHundredths((s + 0.001) * 100));
            if (time == kUnreadableTime) return;
            readEvent = channel;
            selectThenEventTime(time);
            selectThenEventBib(bib);
        }
    } else if (words == 2) {
        if (std::sscanf(line, fourPattern, &channel, &h, &m, &s) == 4) {
            int time = dayHundredths(h, m, 0, wholeHundredths((s + 0.001) * 100));
            if (time == kUnreadableTime) return;
            readEvent = channel;
            proc_time(time, readEvent, false);
        }
    }
}

void SerialIO::parse737Line(char* line) {
    char* marker = line;
    if (device == DEV_CHRONOMIX_737) {
        while (*marker && *marker != 19 && *marker != 20 && *marker != 21 && *marker != 23) ++marker;
        if (!*marker) return;
    }
    const unsigned char kind = static_cast<unsigned char>(*marker);
    const char* text = kind ? marker + 1 : marker;
    char bib[kLineBufferSize];
    switch (kind) {
    case 0:
    case 26:
    case 32: {
        unsigned number;
        if (eventFromTimer && std::sscanf(text, "EVENT %u", &number) == 1) event = static_cast<int>(number);
        break;
    }
    case 19:
        if (std::sscanf(text, "%s", bib) == 1) get_bib(bib, readEvent, true);
        break;
    case 20: {
        int e, h, m, s, f;
        if (std::sscanf(text, "%d %*d %*d %d:%d:%d.%d %s", &e, &h, &m, &s, &f, bib) == 6) {
            int time = timePartsToHundredths(h, m, s, f, device);
            if (time == kUnreadableTime) break;
            readEvent = e;
            hours = h, minutes = m, seconds = s, fraction = f;
            rowOverride();
            if (time == 0) get_bib(bib, readEvent, false);
            else selectThenEventBib(bib);
            if (device == DEV_TIME_MACHINE) {
                selectThenEventTime(time);
            } else {
                proc_time(time, readEvent, true);
                proc_time(time, readEvent, false);
            }
        }
        break;
    }
    case 21: {
        int h, m, s, f;
        if (std::sscanf(text, "%d:%d:%d.%d %s", &h, &m, &s, &f, bib) == 5) {
            int time = timePartsToHundredths(h, m, s, f, device);
            if (time == kUnreadableTime) break;
            hours = h, minutes = m, seconds = s, fraction = f;
            proc_time(time, readEvent, true);
            get_bib(bib, readEvent, true);
        }
        break;
    }
    case 23: {
        int e, n1, n2, h, m, s, f;
        if (std::sscanf(text, "%d %d %d %d:%d:%d.%d", &e, &n1, &n2, &h, &m, &s, &f) == 7) {
            readEvent = e;
            hours = h, minutes = m, seconds = s, fraction = f;
            rowOverride();
            if (n2 != 0 || device == DEV_CHRONOMIX_737) {
                tailTime();
            } else if (Settings.timeFromTmEnter) {
                int time = timePartsToHundredths(h, m, s, f, device);
                if (time == kUnreadableTime) break;
                selectThenEventTime(time);
                selectThenEventBib("-1");
            }
        }
        break;
    }
    default: break;
    }
}

void SerialIO::parsePsionLine(char* line) {
    switch (line[0]) {
    case 'B': psionMode = 'B'; return;
    case 'T': psionMode = 'T'; return;
    case 'S': psionMode = 'S'; return;
    case 'C': {
        int e;
        if (std::sscanf(line, "C%d", &e) == 1) readEvent = e;
        rowOverride();
        return;
    }
    case '\0': return;
    default: break;
    }
    int n;
    switch (psionMode) {
    case 'B': get_bib(line, readEvent, false); break;
    case 'T':
        if (std::sscanf(line, "%d", &n) != 1) break;
        if (n < 0) {
            n = -n;
            psionMode = 't';
            proc_time(n, readEvent, true);
        }
        proc_time(n, readEvent, false);
        break;
    case 'S':
        if (std::sscanf(line, "%d", &n) == 1 && n < 0) {
            psionMode = 's';
            proc_time(-n, readEvent, true);
        }
        break;
    case 't':
        get_bib(line, readEvent, true);
        psionMode = 'T';
        break;
    case 's':
        get_bib(line, readEvent, true);
        psionMode = 'S';
        break;
    default: break;
    }
}

void SerialIO::parseHeuerLine(char* line) {
    readEvent = event != 0 ? event : 1;
    char* p = line;
    while (*p == 'y') ++p;
    const unsigned char marker = static_cast<unsigned char>(*p);
    const size_t rest = std::strlen(p);
    if (marker == 127 || marker == 'z') {
        if (rest < 13) return;
        int time = digitsToHundredths(p + 5);
        int channel = digitValue(p[4]);
        readEvent = channel;
        if (device == DEV_HEUER) {
            proc_time(time, readEvent, false);
        } else if (channel == 2) {
            char bib[4] = {p[1], p[2], p[3], '\0'};
            get_bib(bib, event, false);
        }
    } else if (marker == 'u' && device == DEV_HEUER_NET) {
        if (rest < 9) return;
        proc_time(digitsToHundredths(p + 1), readEvent, false);
    }
}

void SerialIO::parseLynxLine(char* line) {
    readEvent = columnsNumber(line, 1, 1);
    std::string bib = columns(line, 2, 5);
    int h = columnsNumber(line, 6, 7);
    int m = columnsNumber(line, 9, 10);
    int s = columnsNumber(line, 12, 13);
    int f;
    if (columns(line, 17, 17) == " ") f = columnsNumber(line, 15, 16);
    else f = thousandthsToHundredths(columnsNumber(line, 15, 17));
    lynx(bib.c_str(), h * 360000 + m * 6000 + s * 100 + f, readEvent);
}

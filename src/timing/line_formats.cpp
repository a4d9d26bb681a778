// The text line formats of the serial and TCP timers, one decoder per family: the lines are
// framed by the device's line ends (parity stripped, other line feeds dropped; the byte past
// kLineLimit characters drops the line held, and the bytes after it start a new one), and each
// line read into the bibs, times,
// FinishLynx places and chip lines it holds; a line a format cannot read gives nothing.

#include "timing/device_table.h"
#include "core/function_name.h"
#include "timing/chip_read_routing.h"
#include "timing/device_decoder.h"
#include "timing/device_log.h"
#include "timing/device_numbers.h"
#include "timing/serial_io.h"

#include "core/settings.h"

#include <cstdio>
#include <cstring>

bool endsLine(int device, int chipMode, unsigned char byte) {
    switch (byte) {
    case '\r': return true;
    case '\n': return device == DEV_PSION || device == DEV_RFID;
    case '@':
        return chipMode == kChipModeTcp &&
               (device == DEV_CHAMPIONCHIP || device == DEV_MYLAPS_BIBTAG || device == DEV_MACSHA ||
                device == DEV_MYLAPS_PROCHIP || device == DEV_IPICO);
    case 3: return device == DEV_BLUEBOX;  // the end of a frame
    default: return false;
    }
}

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

// The framing of the lines, and what every format's reads are made of. A family parses one
// line (terminated; it may rewrite it within the buffer).
class LineDecoder : public DeviceDecoder {
public:
    int decode(const DecoderRow& row, const char* data, int count, std::vector<DeviceRead>& reads) final {
        row_ = row;
        reads_ = &reads;
        bool ends[128] = {};
        for (unsigned char c : {'\r', '\n', '@', '\x03'}) ends[c] = endsLine(row.device, row.chipMode, c);
        int restAt = -1;
        for (int i = 0; i < count; ++i) {
            const unsigned char byte = static_cast<unsigned char>(data[i]) & 0x7F;
            if (ends[byte]) {
                line_[length_] = '\0';
                parse(line_);
                length_ = 0;
                restAt = i + 1;
            } else if (byte == '\n') {
                if (resting()) restAt = i + 1;
            } else if (length_ < kLineLimit) {
                line_[length_++] = static_cast<char>(byte);
            } else {
                // The byte past the limit ends the line unread and goes with it; the bytes
                // after it start a new line, so a read that follows noise is still taken.
                length_ = 0;
                restAt = i + 1;
                DEVICE_LOG(LOG_WARNING, QV_HERE,
                           "A line longer than " + std::to_string(kLineLimit) + " characters was dropped. Device " +
                               std::to_string(row.device) + " port " + std::to_string(row.port));
            }
        }
        reads_ = nullptr;
        return restAt;
    }
    bool resting() const final { return length_ == 0; }
    LineState lineState() const final { return state_; }
    void setLineState(const LineState& state) final { state_ = state; }

protected:
    virtual void parse(char* line) = 0;

    void time(int time, int event, bool select, bool orEvent = false) {
        DeviceRead r;
        r.time = time;
        r.event = event;
        r.select = select;
        r.orEvent = orEvent;
        reads_->push_back(std::move(r));
    }
    void bib(const char* text, int event, bool select, bool orEvent = false) {
        DeviceRead r;
        r.kind = DeviceRead::Kind::Bib;
        r.text = text;
        r.event = event;
        r.select = select;
        r.orEvent = orEvent;
        reads_->push_back(std::move(r));
    }
    DeviceRead& add(DeviceRead::Kind kind, const char* text) {
        DeviceRead r;
        r.kind = kind;
        r.text = text;
        reads_->push_back(std::move(r));
        return reads_->back();
    }
    // A chip-type line for the row's event.
    DeviceRead& chip(const char* text, DeviceRead::Route route = DeviceRead::Route::Row, bool filtered = false) {
        DeviceRead& r = add(DeviceRead::Kind::ChipText, text);
        r.event = row_.event;
        r.route = route;
        r.filtered = filtered;
        return r;
    }
    // The select event of the last event named, or the event itself when it has none.
    void selectThenEventTime(int t) { time(t, state_.readEvent, true, true); }
    void selectThenEventBib(const char* text) { bib(text, state_.readEvent, true, true); }
    // The row's own event, when it has one, takes what the device names.
    void rowOverride() {
        if (row_.event != 0) state_.readEvent = row_.event;
    }
    // The time of the parts just read for the event named.
    void tailTime(int h, int m, int s, int f) {
        const int t = timePartsToHundredths(h, m, s, f, row_.device);
        if (t == kUnreadableTime) return;
        rowOverride();
        time(t, state_.readEvent, false);
    }

    DecoderRow row_;
    LineState state_;

private:
    std::vector<DeviceRead>* reads_ = nullptr;
    int length_ = 0;
    char line_[kLineBufferSize] = {};
};

// A device code without a line format: its lines give nothing.
class IgnoredLines : public LineDecoder {
    void parse(char*) override {}
};

class Chronomix727 : public LineDecoder {
    void parse(char* line) override {
        size_t length = std::strlen(line);
        if (length > 10 && line[10] == ' ') line[10] = '0';
        if (length > 13 && line[13] == ' ') line[13] = '0';
        int e, h, m, s, f;
        if (std::sscanf(line, " %1d %*2d %*3d %1d:%2d:%2d.%2d", &e, &h, &m, &s, &f) == 5) {
            state_.readEvent = e;
            tailTime(h, m, s, f);
        }
    }
};

class AlgeComet : public LineDecoder {
    void parse(char* line) override {
        char text[4];
        char c;
        int h, m, s, f;
        if (std::sscanf(line, "%3s%*c%*c  %c%2d:%2d:%2d.%3d", text, &c, &h, &m, &s, &f) == 6) tailTime(h, m, s, f);
    }
};

class AlgeS4 : public LineDecoder {
    void parse(char* line) override {
        int h, m, s, f;
        if (std::strlen(line) >= 10 && std::sscanf(line + 9, "%2d:%2d:%2d.%3d", &h, &m, &s, &f) == 4)
            tailTime(h, m, s, f);
    }
};

// ALGE Timy and Heuer 520: "bib channel time" or "channel time", in the device's words.
class Timy : public LineDecoder {
public:
    Timy(const char* countPattern, const char* fivePattern, const char* fourPattern)
        : countPattern_(countPattern), fivePattern_(fivePattern), fourPattern_(fourPattern) {}

private:
    void parse(char* line) override {
        char w1[kLineBufferSize], w2[kLineBufferSize], w3[kLineBufferSize];
        int words = std::sscanf(line, countPattern_, w1, w2, w3);
        int channel, h, m;
        float s;
        if (words == 3) {
            char text[kLineBufferSize];
            if (std::sscanf(line, fivePattern_, text, &channel, &h, &m, &s) == 5) {
                int t = dayHundredths(h, m, 0, wholeHundredths((s + 0.001) * 100));
                if (t == kUnreadableTime) return;
                state_.readEvent = channel;
                selectThenEventTime(t);
                selectThenEventBib(text);
            }
        } else if (words == 2) {
            if (std::sscanf(line, fourPattern_, &channel, &h, &m, &s) == 4) {
                int t = dayHundredths(h, m, 0, wholeHundredths((s + 0.001) * 100));
                if (t == kUnreadableTime) return;
                state_.readEvent = channel;
                time(t, state_.readEvent, false);
            }
        }
    }
    const char* countPattern_;
    const char* fivePattern_;
    const char* fourPattern_;
};

// Chronomix 737 and Time Machine: records marked by a control character (the 737's anywhere
// in the line, the Time Machine's first).
class Chronomix737 : public LineDecoder {
    void parse(char* line) override {
        char* marker = line;
        if (row_.device == DEV_CHRONOMIX_737) {
            while (*marker && *marker != 19 && *marker != 20 && *marker != 21 && *marker != 23) ++marker;
            if (!*marker) return;
        }
        const unsigned char kind = static_cast<unsigned char>(*marker);
        const char* text = kind ? marker + 1 : marker;
        char number[kLineBufferSize];
        switch (kind) {
        case 0:
        case 26:
        case 32: {
            unsigned event;
            if (row_.eventFromTimer && std::sscanf(text, "EVENT %u", &event) == 1) {
                row_.event = static_cast<int>(event);
                DeviceRead& r = add(DeviceRead::Kind::RowEvent, "");
                r.event = row_.event;
            }
            break;
        }
        case 19:
            if (std::sscanf(text, "%s", number) == 1) bib(number, state_.readEvent, true);
            break;
        case 20: {
            int e, h, m, s, f;
            if (std::sscanf(text, "%d %*d %*d %d:%d:%d.%d %s", &e, &h, &m, &s, &f, number) == 6) {
                int t = timePartsToHundredths(h, m, s, f, row_.device);
                if (t == kUnreadableTime) break;
                state_.readEvent = e;
                rowOverride();
                if (t == 0) bib(number, state_.readEvent, false);
                else selectThenEventBib(number);
                if (row_.device == DEV_TIME_MACHINE) {
                    selectThenEventTime(t);
                } else {
                    time(t, state_.readEvent, true);
                    time(t, state_.readEvent, false);
                }
            }
            break;
        }
        case 21: {
            int h, m, s, f;
            if (std::sscanf(text, "%d:%d:%d.%d %s", &h, &m, &s, &f, number) == 5) {
                int t = timePartsToHundredths(h, m, s, f, row_.device);
                if (t == kUnreadableTime) break;
                time(t, state_.readEvent, true);
                bib(number, state_.readEvent, true);
            }
            break;
        }
        case 23: {
            int e, n1, n2, h, m, s, f;
            if (std::sscanf(text, "%d %d %d %d:%d:%d.%d", &e, &n1, &n2, &h, &m, &s, &f) == 7) {
                state_.readEvent = e;
                rowOverride();
                if (n2 != 0 || row_.device == DEV_CHRONOMIX_737) {
                    tailTime(h, m, s, f);
                } else if (Settings.timeFromTmEnter) {
                    int t = timePartsToHundredths(h, m, s, f, row_.device);
                    if (t == kUnreadableTime) break;
                    selectThenEventTime(t);
                    selectThenEventBib("-1");
                }
            }
            break;
        }
        default: break;
        }
    }
};

// Psion and bar-code readers: mode lines (B bibs, T times, S select times, C<n> the event),
// then the values of the mode. A negative time is a select event's, its bib comes next.
class Psion : public LineDecoder {
    void parse(char* line) override {
        if (state_.psionMode == 'B') {
            rowOverride();
            if (state_.readEvent < 1) state_.readEvent = 1;
        }
        switch (line[0]) {
        case 'B':
        case 'T':
        case 'S': state_.psionMode = line[0]; return;
        case 'C': {
            int e;
            if (std::sscanf(line, "C%d", &e) == 1) state_.readEvent = e;
            rowOverride();
            return;
        }
        case '\0': return;
        default: break;
        }
        int n;
        switch (state_.psionMode) {
        case 'B': bib(line, state_.readEvent, false); break;
        case 'T':
            if (std::sscanf(line, "%d", &n) != 1) break;
            if (n < 0) {
                n = -n;
                state_.psionMode = 't';
                time(n, state_.readEvent, true);
            }
            time(n, state_.readEvent, false);
            break;
        case 'S':
            if (std::sscanf(line, "%d", &n) == 1 && n < 0) {
                state_.psionMode = 's';
                time(-n, state_.readEvent, true);
            }
            break;
        case 't':
        case 's':
            bib(line, state_.readEvent, true);
            state_.psionMode = static_cast<char>(state_.psionMode - 'a' + 'A');
            break;
        default: break;
        }
    }

public:
    explicit Psion(char mode) { state_.psionMode = mode; }
};

// Heuer and Heuer Net: a channel's time; on the Net, channel 2 gives a bib and 'u' a time.
class Heuer : public LineDecoder {
    void parse(char* line) override {
        state_.readEvent = row_.event != 0 ? row_.event : 1;
        char* p = line;
        while (*p == 'y') ++p;
        const unsigned char marker = static_cast<unsigned char>(*p);
        const size_t rest = std::strlen(p);
        if (marker == 127 || marker == 'z') {
            if (rest < 13) return;
            int t = digitsToHundredths(p + 5);
            int channel = digitValue(p[4]);
            state_.readEvent = channel;
            if (row_.device == DEV_HEUER) {
                time(t, state_.readEvent, false);
            } else if (channel == 2) {
                char number[4] = {p[1], p[2], p[3], '\0'};
                bib(number, row_.event, false);
            }
        } else if (marker == 'u' && row_.device == DEV_HEUER_NET) {
            if (rest < 9) return;
            time(digitsToHundredths(p + 1), state_.readEvent, false);
        }
    }
};

// FinishLynx: event, bib and time in fixed columns.
class Lynx : public LineDecoder {
    void parse(char* line) override {
        state_.readEvent = columnsNumber(line, 1, 1);
        std::string number = columns(line, 2, 5);
        int h = columnsNumber(line, 6, 7);
        int m = columnsNumber(line, 9, 10);
        int s = columnsNumber(line, 12, 13);
        int f;
        if (columns(line, 17, 17) == " ") f = columnsNumber(line, 15, 16);
        else f = thousandthsToHundredths(columnsNumber(line, 15, 17));
        DeviceRead& r = add(DeviceRead::Kind::Lynx, number.c_str());
        r.time = h * 360000 + m * 6000 + s * 100 + f;
        r.event = state_.readEvent;
    }
};

// AMB Elite: SOH, then '#' status records or '@' reads.
class AmbElite : public LineDecoder {
    void parse(char* line) override {
        char* soh = std::strchr(line, 1);
        if (!soh) return;
        char* record = soh + 1;
        if (*record == '#') {
            int first, second;
            if (std::sscanf(record, "#\t%d\t%*d\t%d\t", &first, &second) == 2) {
                state_.hashRecordValue = first;
                add(DeviceRead::Kind::ChipStatus, "").time = second;
            }
        } else if (*record == '@') {
            chip(record);
        }
    }
};

// Chip decoders and finish-line systems: every line a chip-type read, taken the way the
// row's chip mode says.
class ChipLines : public LineDecoder {
    void parse(char* line) override {
        using Route = DeviceRead::Route;
        switch (row_.chipMode) {
        case 2: chip(line, Route::Rowless, true); break;
        case CHIP_INSERT_MANUAL: chip(line, Route::DataEntry, true); break;
        case CHIP_INSERT_AUTO: chip(line, Route::DataEntrySaved, true); break;
        case CHIP_TO_KEYBOARD: chip(line, Route::Keyboard, true); break;
        case kChipModeTcp: {
            if (std::strlen(line) < 20) {
                logShortLine(line);
                break;
            }
            DeviceRead& r = chip(line);
            r.located = true;
            r.location = row_.location;
            r.connectionName = row_.connectionName;
            break;
        }
        default: chip(line); break;
        }
    }
    void logShortLine(const char* line) const;
};

// A line too short to be a chip read is not stored; one with text is logged.
void ChipLines::logShortLine(const char* line) const {
    if (*line == '\0' || !deviceLogOn(LOG_WARNING)) return;
    std::string text(line);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    logWrite(LOG_WARNING, QV_HERE, __LINE__,
             "A line too short for a chip read was not stored: \"" + text + "\" (device " +
                 std::to_string(row_.device) + " port " + std::to_string(row_.port) + ")");
}

// Dalvin and the J-chip Tag Checker: every line a chip-type read of the row.
class PlainChipLines : public LineDecoder {
    void parse(char* line) override { chip(line); }
};

// The Chatsworth card reader: each line a card.
class CardLines : public LineDecoder {
    void parse(char* line) override { add(DeviceRead::Kind::Card, line); }
};

}  // namespace

std::unique_ptr<DeviceDecoder> makeLineDecoder(int device) {
    switch (device) {
    case DEV_CHRONOMIX_727: return std::make_unique<Chronomix727>();
    case DEV_ALGE_COMET: return std::make_unique<AlgeComet>();
    case DEV_ALGE_S4: return std::make_unique<AlgeS4>();
    case DEV_ALGE_TIMY: return std::make_unique<Timy>("%s %s %s", "%s C%1dM %2d:%2d:%f", "C%1dM %2d:%2d:%f");
    case DEV_HEUER_520: return std::make_unique<Timy>("T %s %s %s", "T %s M%1d %2d:%2d:%f", "T M%1d %2d:%2d:%f");
    case DEV_CHRONOMIX_737:
    case DEV_TIME_MACHINE: return std::make_unique<Chronomix737>();
    case DEV_AMB_ELITE: return std::make_unique<AmbElite>();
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
    case DEV_MACSHA: return std::make_unique<ChipLines>();
    case DEV_DALVIN:
    case DEV_JCHIP_CHECKER: return std::make_unique<PlainChipLines>();
    case DEV_PSION: return std::make_unique<Psion>(0);
    case DEV_BAR_CODE: return std::make_unique<Psion>('B');
    case DEV_HEUER:
    case DEV_HEUER_NET: return std::make_unique<Heuer>();
    case DEV_FINISHLYNX: return std::make_unique<Lynx>();
    case DEV_CHATSWORTH: return std::make_unique<CardLines>();
    default: return std::make_unique<IgnoredLines>();
    }
}

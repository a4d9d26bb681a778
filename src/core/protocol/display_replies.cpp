/*
 * Parses display messages that arrive as lists of text fields into announcer and board structures,
 * or gives nullopt when a field is out of shape. Both message parsers read through a FieldReader
 * in wire order: a fixed head, then repeated groups until the fields run out. A failed read leaves
 * the reader failed and returning default values, so the parsers test ok() at a few points instead
 * of after each read. boardSelectionCount stands apart and works on raw bytes.
 */
#include "core/protocol/display_replies.h"

#include "core/protocol/file_replies.h"
#include "core/protocol/tcp_message.h"
#include "core/protocol/wire_ints.h"

#include <cmath>
#include <cstdlib>

namespace protocol {

namespace {

// Announcer fields: three database fields, four numbers, a real, twenty numbers, a real and
// four texts.
constexpr size_t kAnnouncerFieldSize = 33;
// Must equal the number of fields that parseAnnounceMessage reads before its loop, since the rest
// is divided into whole groups.
constexpr size_t kAnnouncerHeadSize = 14;
// The eight reads of parseLiveResultsMessage ahead of its column loop.
constexpr size_t kBoardHeadSize = 8;
constexpr int kScrollSizeLimit = 100000;
constexpr int kScrollDelayLimit = 86400;
constexpr double kScrollSpeedLimit = 1000;
constexpr double kSlowestScroll = 0.001;
constexpr double kDistanceLimit = 1e6;
constexpr int kFontSizeLimit = 1000;

// Reads the fields in order; the first that is out of shape stops the reading for good.
class FieldReader {
public:
    explicit FieldReader(const std::vector<std::string>& fields) : fields_(fields) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return at_ >= fields_.size(); }
    size_t left() const { return at_ < fields_.size() ? fields_.size() - at_ : 0; }
    // The next field is empty (and taken when so).
    bool takeEmpty() {
        // A field with text is no error here: position and ok_ stay as they are, and the caller
        // goes on to read it.
        if (!ok_ || atEnd() || !fields_[at_].empty()) return false;
        ++at_;
        return true;
    }
    std::string text() {
        if (!ok_ || atEnd()) return bad<std::string>();
        return fields_[at_++];
    }
    int number(int low = INT32_MIN, int high = INT32_MAX) {
        // A missing field, a malformed number and one outside the limits all end in bad(), with
        // the position left on that field.
        std::optional<int> n = ok_ && !atEnd() ? parseStrictNumber(fields_[at_]) : std::nullopt;
        if (!n || *n < low || *n > high) return bad<int>();
        ++at_;
        return *n;
    }
    // A database field number, 0 for an empty field.
    int fieldNumber() { return takeEmpty() ? 0 : number(1); }
    double real(double low, double high) {
        if (!ok_ || atEnd()) return bad<double>();
        const std::string& f = fields_[at_];
        char* end = nullptr;
        // NAN makes an empty field fail the isfinite test below, which comes before the use of
        // end, still null in that case.
        const double v = f.empty() ? NAN : std::strtod(f.c_str(), &end);
        // The number must fill the whole field, so "1.5x" fails; "inf" and "nan", which strtod
        // accepts, fail as not finite.
        if (!std::isfinite(v) || end != f.c_str() + f.size() || v < low || v > high) return bad<double>();
        ++at_;
        return v;
    }

private:
    template <typename T>
    T bad() {
        // Nothing sets ok_ back to true, so later reads take no field and return default values.
        ok_ = false;
        return T();
    }
    // Only a reference, so the list must outlive the reader.
    const std::vector<std::string>& fields_;
    size_t at_ = 0;
    bool ok_ = true;
};

bool widthOk(int w) { return w >= 0 && w <= kDisplayWidthLimit; }

// A logo name: empty, or one bare file name as the server gave it.
bool logoNameOk(const std::string& name) {
    if (name.empty()) return true;
    std::optional<std::string> bare = bareFileName(name);
    // A name that bareFileName would alter is refused, not corrected.
    return bare && *bare == name;
}

}  // namespace

std::optional<AnnouncerMessage> parseAnnounceMessage(const std::vector<std::string>& fields) {
    // The size test must come first, because the unsigned subtraction would wrap for fewer than 14
    // fields. Sizes of 14, 47 and 80 pass, with zero, one and two groups.
    if (fields.size() < kAnnouncerHeadSize || (fields.size() - kAnnouncerHeadSize) % kAnnouncerFieldSize != 0)
        return std::nullopt;
    FieldReader in(fields);
    AnnouncerMessage m;
    m.flags = in.number();
    for (int& s : m.settings) s = in.number();
    m.showLastLap = in.number();
    m.showFastestLap = in.number();
    m.showAverageLap = in.number();
    m.useLastRead = in.number();
    m.event = in.text();
    m.message = in.text();
    // Testing ok() is what ends the loop after a failed read: such a read takes no field, so the
    // end would not be reached.
    while (in.ok() && !in.atEnd()) {
        AnnouncerWireField f;
        f.dataField = in.fieldNumber();
        f.placeField = in.fieldNumber();
        f.lapsLeftField = in.fieldNumber();
        f.width = in.number(0, kDisplayWidthLimit);
        f.timeWidth = in.number(0, kDisplayWidthLimit);
        f.rightJustify = in.number();
        f.place = in.number();
        f.paceDistance = in.real(-kDistanceLimit, kDistanceLimit);
        for (int& v : f.values) v = in.number();
        f.rateDistance = in.real(-kDistanceLimit, kDistanceLimit);
        f.logo = in.text();
        f.header = in.text();
        f.event = in.text();
        f.operandEvent = in.text();
        // The widths among the numbers: place (over its colour), division place, laps left
        // and laps completed.
        const int place = f.values[2];
        // Dividing by 100 drops the colour: 1207 means width 12. Negative values need their own
        // test, since -5 / 100 is 0 and would pass as a width.
        if (place < 0 || place / 100 > kDisplayWidthLimit || !widthOk(f.values[3]) || !widthOk(f.values[16]) ||
            !widthOk(f.values[17]) || !logoNameOk(f.logo))
            return std::nullopt;
        m.fields.push_back(std::move(f));
    }
    // A group read after a failure holds default values and may have passed the checks above, so
    // the whole message is dropped here.
    if (!in.ok()) return std::nullopt;
    return m;
}

std::optional<BoardMessage> parseLiveResultsMessage(const std::vector<std::string>& fields) {
    if (fields.size() < kBoardHeadSize) return std::nullopt;
    FieldReader in(fields);
    BoardMessage m;
    m.scrollSize = in.number(0, kScrollSizeLimit);
    m.scrollSpeed = in.real(0, kScrollSpeedLimit);
    m.scrollDelay = in.number(0, kScrollDelayLimit);
    m.fullScreen = in.number() != 0;
    m.window = in.number() != 0;
    m.logo = in.text();
    m.message = in.text();
    m.fontSize = in.number(0, kFontSizeLimit);
    // A speed above 0 gives the time of one line: at most a thousand seconds.
    if (!in.ok() || (m.scrollSpeed > 0 && m.scrollSpeed < kSlowestScroll) || !logoNameOk(m.logo)) return std::nullopt;
    // Each field has three parts, each one empty field when the column lacks it.
    while (in.ok() && !in.atEnd()) {
        // The smallest column is three empty fields, so one or two left over cannot form one.
        if (in.left() < 3) return std::nullopt;
        BoardWireField f;
        // A part that is present starts with a non-empty field, so one empty field can stand for
        // the whole part; f then keeps its initial values there.
        if (!in.takeEmpty()) {
            f.dataField = in.number(1);
            f.width = in.number(0, kDisplayWidthLimit);
            f.header = in.text();
        }
        if (!in.takeEmpty()) {
            f.event = in.text();
            f.eventHeader = in.text();
            f.paceDistance = in.real(-kDistanceLimit, kDistanceLimit);
            f.paceHeader = in.text();
            f.rateDistance = in.real(-kDistanceLimit, kDistanceLimit);
            f.rateHeader = in.text();
            f.constantTime = in.number();
            f.timeWidth = in.number(0, kDisplayWidthLimit);
            f.plus = in.number();
            f.timeFormat = in.number();
            f.computedKind = in.number();
        }
        if (!in.takeEmpty()) {
            f.operandEvent = in.text();
            f.operandPlus = in.number();
            // A present part starts with text, so an empty name here means that the reader had
            // already failed.
            if (f.operandEvent.empty()) return std::nullopt;
        }
        m.fields.push_back(std::move(f));
    }
    if (!in.ok()) return std::nullopt;
    return m;
}

std::optional<int> boardSelectionCount(std::string_view first4) {
    // readInt gets a bare pointer without a length, so the size has to be checked before the call.
    if (first4.size() != kIntSize) return std::nullopt;
    const int32_t n = readInt(first4.data());
    // Callers get a count from 0 to kBoardSelectionLimit, or nothing.
    if (n < 0 || n > kBoardSelectionLimit) return std::nullopt;
    return n;
}

}  // namespace protocol

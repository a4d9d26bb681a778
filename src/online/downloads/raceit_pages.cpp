/*
 * Turns RaceIt's XML into events and registrations with a small forward-only reader instead of a
 * document tree. XmlPieces hands out one tag or run of text per call of next(), and readEvents and
 * readRaceItPage keep a few flags that tell which element the current piece stands in. Both loops
 * end on Done and Broken alike, so whatever was completed before malformed markup is kept. The
 * reader does not check that end tags match start tags; the loops compare names only for the
 * elements they look for.
 */
#include "online/downloads/raceit_pages.h"

#include "racedb/xml_text.h"

#include <cctype>
#include <cstdlib>

namespace {

// One piece of an XML text: a start tag (with its attributes), an end tag or character data.
struct XmlPiece {
    // Done is the end of the text and Broken is markup that cannot be read. After Broken the
    // reader stands at the end, so a further call gives Done.
    enum class Kind { Start, End, Text, Done, Broken };
    Kind kind = Kind::Done;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // values decoded
    bool selfClosing = false;
    std::string text;  // decoded
};

// Holds a view, not a copy: the text must outlive the reader.
class XmlPieces {
public:
    explicit XmlPieces(std::string_view text) : text_(text) {}

    // Loops only to pass over prologs, comments and the document type; anything else returns at
    // once. A piece left untouched keeps its default kind, Done.
    XmlPiece next() {
        XmlPiece piece;
        while (at_ < text_.size()) {
            if (text_[at_] != '<') {
                const size_t end = text_.find('<', at_);
                piece.kind = XmlPiece::Kind::Text;
                piece.text = xmlUnescape(text_.substr(at_, end == std::string_view::npos ? end : end - at_));
                at_ = end == std::string_view::npos ? text_.size() : end;
                return piece;
            }
            if (skip("<?", "?>") || skip("<!--", "-->") || skip("<!DOCTYPE", ">")) continue;
            // A CDATA section is passed on undecoded, since an ampersand inside it is an ordinary
            // character. It is a piece of its own, so one element's text can arrive in several
            // pieces.
            if (text_.compare(at_, 9, "<![CDATA[") == 0) {
                const size_t end = text_.find("]]>", at_ + 9);
                if (end == std::string_view::npos) return broken();
                piece.kind = XmlPiece::Kind::Text;
                piece.text = std::string(text_.substr(at_ + 9, end - at_ - 9));
                at_ = end + 3;
                return piece;
            }
            return tag();
        }
        return piece;
    }

private:
    // Leaves the position alone when the opening does not match. An opening without its closing
    // swallows the rest of the text, which then reads as Done, not Broken.
    bool skip(std::string_view open, std::string_view close) {
        if (text_.compare(at_, open.size(), open) != 0) return false;
        const size_t end = text_.find(close, at_ + open.size());
        at_ = end == std::string_view::npos ? text_.size() : end + close.size();
        return true;
    }
    XmlPiece broken() {
        at_ = text_.size();
        XmlPiece piece;
        piece.kind = XmlPiece::Kind::Broken;
        return piece;
    }
    // The cast matters: isalnum is undefined for negative values, which bytes above 127 have where
    // char is signed.
    static bool nameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
    }
    void blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    std::string name() {
        const size_t from = at_;
        while (at_ < text_.size() && nameChar(text_[at_])) ++at_;
        return std::string(text_.substr(from, at_ - from));
    }
    // Called with the position on '<'. The kind is set only at the end, because every malformed
    // case leaves through broken().
    XmlPiece tag() {
        XmlPiece piece;
        ++at_;  // '<'
        const bool end = at_ < text_.size() && text_[at_] == '/';
        if (end) ++at_;
        piece.name = name();
        if (piece.name.empty()) return broken();
        for (;;) {
            blanks();
            if (at_ >= text_.size()) return broken();
            const char c = text_[at_];
            if (c == '>') {
                ++at_;
                break;
            }
            if (c == '/' && !end && at_ + 1 < text_.size() && text_[at_ + 1] == '>') {
                piece.selfClosing = true;
                at_ += 2;
                break;
            }
            // An end tag may hold only its name and blanks before '>'.
            if (end) return broken();
            std::string attribute = name();
            if (attribute.empty()) return broken();
            blanks();
            if (at_ >= text_.size() || text_[at_] != '=') return broken();
            ++at_;
            blanks();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return broken();
            const char quote = text_[at_++];
            // Searching for the same quote lets a value hold '>' or the other quote without ending
            // the tag.
            const size_t close = text_.find(quote, at_);
            if (close == std::string_view::npos) return broken();
            piece.attributes.emplace_back(std::move(attribute), xmlUnescape(text_.substr(at_, close - at_)));
            at_ = close + 1;
        }
        piece.kind = end ? XmlPiece::Kind::End : XmlPiece::Kind::Start;
        return piece;
    }

    std::string_view text_;
    size_t at_ = 0;
};

// The pointer leads into the piece, so it is good only until that piece is overwritten by the next
// one.
const std::string* attributeOf(const XmlPiece& piece, const char* name) {
    for (const auto& [n, v] : piece.attributes)
        if (n == name) return &v;
    return nullptr;
}

// Eighteen digits at most, so strtoll cannot overflow: 999999999999999999 fits a long long, while
// some 19-digit numbers do not. Signs and blanks are refused too, and id is then left unchanged.
bool decimalId(const std::string& text, long long& id) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    id = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// Reads <event> elements with event_name, event_id and event_date children; stops at the
// first event that lacks one (the earlier ones stay).
void readEvents(XmlPieces& pieces, RaceItEvents* list, OnlineEvent* single) {
    bool inEvent = false;
    std::string child;
    std::string name, id, date;
    int found = 0;
    for (XmlPiece p = pieces.next(); p.kind != XmlPiece::Kind::Done && p.kind != XmlPiece::Kind::Broken;
         p = pieces.next()) {
        if (p.kind == XmlPiece::Kind::Start) {
            // The status is looked for on start tags outside an event, so an attribute of that
            // name on an event's children cannot refuse the reply.
            if (list && !list->refused && !inEvent) {
                if (const std::string* status = attributeOf(p, "status"); status && *status != "ok") {
                    list->refused = true;
                    list->status = *status;
                    return;
                }
            }
            if (p.name == "event" && !p.selfClosing) {
                inEvent = true;
                name.clear(), id.clear(), date.clear();
                found = 0;
            } else if (inEvent && !p.selfClosing) {
                child = p.name;
            }
        } else if (p.kind == XmlPiece::Kind::Text && inEvent) {
            // Appended, not assigned: "A<![CDATA[&]]>B" comes as three pieces and must give "A&B".
            if (child == "event_name") name += p.text;
            else if (child == "event_id") id += p.text;
            else if (child == "event_date") date += p.text;
        } else if (p.kind == XmlPiece::Kind::End) {
            if (inEvent && p.name == child) {
                // One bit for each child closed: name 1, id 2, date 4. An event with only a name
                // and a date reaches 5, not 7, and ends the list. An empty but closed element
                // counts as present; a self-closing one does not.
                found |= child == "event_name" ? 1 : child == "event_id" ? 2 : child == "event_date" ? 4 : 0;
                child.clear();
            } else if (inEvent && p.name == "event") {
                inEvent = false;
                // A single event is taken as it stands at its end tag, with missing children left
                // empty and the date uncut.
                if (single) {
                    *single = OnlineEvent{name, date, id, false};
                    return;
                }
                if (found != 7) return;
                if (date.size() > 10) date.resize(10);
                list->events.push_back(OnlineEvent{name, date, id, false});
            }
        }
    }
}

}  // namespace

RaceItEvents readRaceItEvents(std::string_view reply) {
    RaceItEvents out;
    XmlPieces pieces(reply);
    readEvents(pieces, &out, nullptr);
    // A refusing status can follow events already read, so those are dropped here.
    if (out.refused) out.events.clear();
    return out;
}

OnlineEvent readRaceItEventFile(std::string_view text) {
    OnlineEvent event;
    XmlPieces pieces(text);
    readEvents(pieces, nullptr, &event);
    return event;
}

// started and lastId move as soon as a registration with a usable id begins, whether or not it is
// completed. With ids 7, "x" and 9, the last one cut off by the page's end, started is 2, lastId
// 9, broken 2, and only 7 is in the list.
RaceItPage readRaceItPage(std::string_view page) {
    RaceItPage out;
    XmlPieces pieces(page);
    bool inRegistration = false, custom = false, inColumn = false;
    RaceItRegistration current;
    RaceItColumn column;
    for (XmlPiece p = pieces.next();; p = pieces.next()) {
        if (p.kind == XmlPiece::Kind::Done || p.kind == XmlPiece::Kind::Broken) break;
        if (p.kind == XmlPiece::Kind::Start && p.name == "registration") {
            // A registration left open is dropped, never merged into the next one.
            if (inRegistration) ++out.broken;
            inRegistration = false;
            const std::string* id = attributeOf(p, "id");
            long long value = 0;
            // Without a decimal id the registration counts as broken but not as started, and its
            // content is passed over because inRegistration stays false.
            if (!id || !decimalId(*id, value)) {
                ++out.broken;
                continue;
            }
            ++out.started;
            out.lastId = value;
            // No end tag will follow a self-closing registration, so it is stored here, without
            // columns.
            if (p.selfClosing) {
                out.registrations.push_back(RaceItRegistration{value, {}});
                continue;
            }
            inRegistration = true;
            custom = inColumn = false;
            current = RaceItRegistration{value, {}};
        } else if (!inRegistration) {
            continue;
        } else if (p.kind == XmlPiece::Kind::Start && p.name == "customQuestions" && !p.selfClosing) {
            custom = true;
        } else if (p.kind == XmlPiece::Kind::Start && p.name == "column") {
            const std::string* name = attributeOf(p, "name");
            // A column that is self-closing or has no name is not recorded at all.
            inColumn = name && !p.selfClosing;
            if (inColumn) column = RaceItColumn{*name, {}, custom};
        } else if (p.kind == XmlPiece::Kind::Text && inColumn) {
            column.value += p.text;
        } else if (p.kind == XmlPiece::Kind::End && p.name == "column" && inColumn) {
            inColumn = false;
            current.columns.push_back(std::move(column));
        } else if (p.kind == XmlPiece::Kind::End && p.name == "customQuestions") {
            custom = false;
        } else if (p.kind == XmlPiece::Kind::End && p.name == "registration") {
            inRegistration = false;
            out.registrations.push_back(std::move(current));
        }
    }
    // The page ended, or turned unreadable, inside a registration.
    if (inRegistration) ++out.broken;
    return out;
}

/*
 * Parses JSON text into a flat tree and gives read access to it. PageTree::parse first runs
 * PageReader, a strict recursive reader; when that declines, the text is parsed again from the
 * start by jsoncpp and PageCopy builds the same layout. Nodes refer to one another and to their
 * data by index: strings and member names share text_, numbers sit in numbers_, and the children
 * of a container lie side by side in links_. Both builders create the root first, as node 0, and
 * leave object members in name order, which the binary search in PageValue::member depends on.
 */
#include "online/downloads/page_json.h"

#include "core/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Nesting the light reader takes; deeper texts go to jsoncpp, which has its own limit.
constexpr int kLightDepth = 128;
// Digits of a whole number the light reader takes (it fits 64 bits, signed).
constexpr int kLightDigits = 18;
// Characters of a real the light reader takes.
constexpr long kLightRealLength = 32;

// Static, so the reference that PageValue::number returns for a value that is no number stays
// valid.
const Json::Value& nullJson() {
    static const Json::Value none;
    return none;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads plain JSON into the tree: false for anything it does not take as it is.
class PageReader {
public:
    // Keeps pointers into the text and a reference to the tree, so both must outlive the reader.
    PageReader(std::string_view text, PageTree& tree) : p_(text.data()), end_(text.data() + text.size()), tree_(tree) {}

    // Only blanks may follow the root value; anything else makes the read fail. A failed read
    // leaves the tree partly filled, so the caller has to discard it.
    bool read() {
        uint32_t root = 0;
        if (!value(0, root)) return false;
        skipSpaces();
        return p_ == end_;
    }

private:
    void skipSpaces() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    }

    // Hands out an index because nodes_ may reallocate as it grows, which would leave a pointer or
    // reference dangling. What `first` and `count` mean depends on the type: offset and length for
    // a string, position in numbers_ for a number, first link and number of links for a container,
    // and `count` alone for a boolean.
    uint32_t newNode(Json::ValueType type) {
        tree_.nodes_.push_back({type, 0, 0});
        return static_cast<uint32_t>(tree_.nodes_.size() - 1);
    }

    bool value(int depth, uint32_t& node) {
        skipSpaces();
        // The root has depth 0, so a value at depth 128 is still read and one at 129 is declined.
        // The limit bounds the recursion.
        if (p_ == end_ || depth > kLightDepth) return false;
        switch (*p_) {
        case '{': return object(depth, node);
        case '[': return array(depth, node);
        case '"': {
            node = newNode(Json::stringValue);
            uint32_t at = 0, length = 0;
            if (!string(at, length)) return false;
            tree_.nodes_[node].first = at;
            tree_.nodes_[node].count = length;
            return true;
        }
        case 't': return literal("true", Json::booleanValue, 1, node);
        case 'f': return literal("false", Json::booleanValue, 0, node);
        case 'n': return literal("null", Json::nullValue, 0, node);
        // Any other character lands here too, and number declines it because it finds no digit.
        // That is also how the trailing comma in "[1,]" is caught.
        default: return number(node);
        }
    }

    bool literal(const char* word, Json::ValueType type, uint32_t count, uint32_t& node) {
        const size_t length = std::strlen(word);
        // Compares just the word's own length. In "truex" the match succeeds and the caller then
        // fails on the "x", which is neither a comma, a closing bracket nor the end.
        if (static_cast<size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0) return false;
        p_ += length;
        node = newNode(type);
        tree_.nodes_[node].count = count;
        return true;
    }

    // A whole number of up to kLightDigits digits, as jsoncpp holds it (an Int64), or a real
    // written in full (digits on both sides of its point, digits in its exponent) whose value
    // is a normal double, as jsoncpp reads it.
    bool number(uint32_t& node) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        int64_t n = 0;
        int digits = 0;
        for (; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_, ++digits) {
            // Checked before the digit is added, so n never exceeds 999999999999999999 and cannot
            // overflow. The limit also applies to the digits before the point of a real.
            if (digits == kLightDigits) return false;
            n = n * 10 + (*p_ - '0');
        }
        if (digits == 0) return false;
        // Passes the start, sign included, because real converts the whole number again from its
        // text.
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return real(start, node);
        node = newNode(Json::intValue);
        tree_.nodes_[node].first = static_cast<uint32_t>(tree_.numbers_.size());
        tree_.numbers_.emplace_back(static_cast<Json::Int64>(negative ? -n : n));
        return true;
    }

    bool real(const char* start, uint32_t& node) {
        const auto digitsHere = [this] {
            const char* from = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            return p_ - from;
        };
        if (*p_ == '.') {
            ++p_;
            if (digitsHere() == 0) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (digitsHere() == 0) return false;
        }
        if (p_ - start > kLightRealLength) return false;
        double value = 0;
        const std::from_chars_result read = std::from_chars(start, p_, value);
        // isnormal is false for zero as well, so a single "0.0" sends the whole text to jsoncpp,
        // as do subnormal and out-of-range values. The ptr test makes sure the conversion used the
        // same characters as the scan.
        if (read.ec != std::errc() || read.ptr != p_ || !std::isnormal(value)) return false;
        node = newNode(Json::realValue);
        tree_.nodes_[node].first = static_cast<uint32_t>(tree_.numbers_.size());
        tree_.numbers_.emplace_back(value);
        return true;
    }

    // A string's bytes, appended to the tree's text: escapes as parseJsonString decodes them
    // (every \u escape one byte); false at a control character, a bad escape or a surrogate
    // without its pair.
    bool string(uint32_t& at, uint32_t& length) {
        std::string& out = tree_.text_;
        const size_t start = out.size();
        ++p_;
        for (;;) {
            // Plain characters are copied a run at a time; the run stops at a quote, a backslash,
            // a control character or the end. Bytes of 0x80 and above pass unchanged, and the cast
            // keeps a signed char from making them look like control characters.
            const char* run = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
            out.append(run, static_cast<size_t>(p_ - run));
            if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
            if (*p_ == '"') break;
            if (++p_ == end_) return false;
            switch (*p_++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t code = 0;
                if (!hex4(code)) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    char32_t low = 0;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                    p_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                out += static_cast<char>(code < 0x80 ? static_cast<unsigned char>(code) : stringFormByte(code));
                break;
            }
            default: return false;
            }
        }
        ++p_;
        at = static_cast<uint32_t>(start);
        length = static_cast<uint32_t>(out.size() - start);
        return true;
    }

    // Adds to what `code` holds, so the caller must pass it in as 0. Fewer than four characters
    // left, or one that is no hex digit, is a failure.
    bool hex4(char32_t& code) {
        if (end_ - p_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(*p_++);
            if (digit < 0) return false;
            code = code * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    bool array(int depth, uint32_t& node) {
        node = newNode(Json::arrayValue);
        // pending_ is one stack for all open containers, and the mark is where this one's links
        // begin. Nested containers cut the stack back to their own mark before they return, so
        // above the mark there are just this container's direct children.
        const size_t mark = pending_.size();
        ++p_;
        skipSpaces();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
        } else {
            for (;;) {
                uint32_t element = 0;
                if (!value(depth + 1, element)) return false;
                // Pushed after the element has been read; pushing earlier would put the link below
                // the mark of a nested container.
                pending_.push_back({0, 0, element});
                skipSpaces();
                if (p_ == end_) return false;
                const char c = *p_++;
                if (c == ']') break;
                if (c != ',') return false;
            }
        }
        close(node, mark);
        return true;
    }

    bool object(int depth, uint32_t& node) {
        node = newNode(Json::objectValue);
        const size_t mark = pending_.size();
        ++p_;
        skipSpaces();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
        } else {
            for (;;) {
                // Tested at the start of each round, so a comma must be followed by another name:
                // {"a":1,} is declined.
                if (p_ == end_ || *p_ != '"') return false;
                PageLink member;
                if (!string(member.nameAt, member.nameLength)) return false;
                skipSpaces();
                if (p_ == end_ || *p_ != ':') return false;
                ++p_;
                if (!value(depth + 1, member.node)) return false;
                pending_.push_back(member);
                skipSpaces();
                if (p_ == end_) return false;
                const char c = *p_++;
                if (c == '}') break;
                if (c != ',') return false;
                skipSpaces();
            }
            // In name order, as jsoncpp keeps them; of a repeated name the last one.
            const std::string& text = tree_.text_;
            // The views point into text_, which holds still here because no string is read while
            // sorting.
            const auto name = [&text](const PageLink& l) { return std::string_view(text).substr(l.nameAt, l.nameLength); };
            const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(mark);
            const auto before = [&](const PageLink& a, const PageLink& b) { return name(a) < name(b); };
            // Either way the sort must be stable: the step below takes the last of equal names,
            // which has to be the last one in the text.
            if (pending_.end() - first > 16) {
                std::stable_sort(first, pending_.end(), before);
            } else {
                // Few members: sorted in place (stable), without the buffer of a merge sort.
                for (auto it = first + 1; it < pending_.end(); ++it)
                    for (auto at = it; at != first && before(*at, *(at - 1)); --at) std::iter_swap(at, at - 1);
            }
            // Compacts in place by skipping a link when the next one has the same name.
            // {"a":1,"b":2,"a":3} sorts to a=1, a=3, b=2 and keeps a=3, b=2. Nodes and names of
            // skipped members stay in the tree, but no link leads to them.
            auto kept = first;
            for (auto it = first; it != pending_.end(); ++it) {
                if (it + 1 != pending_.end() && name(*(it + 1)) == name(*it)) continue;
                *kept++ = *it;
            }
            pending_.erase(kept, pending_.end());
        }
        close(node, mark);
        return true;
    }

    // The container's links from `mark` on move to the tree, together.
    void close(uint32_t node, size_t mark) {
        // For [1,[2,3],4] the inner array closes first and puts its two links at 0 and 1. The
        // outer one then adds its three at 2 to 4, giving first=2 and count=3. An empty container
        // gets count 0.
        std::vector<PageLink>& links = tree_.links_;
        tree_.nodes_[node].first = static_cast<uint32_t>(links.size());
        tree_.nodes_[node].count = static_cast<uint32_t>(pending_.size() - mark);
        links.insert(links.end(), pending_.begin() + static_cast<std::ptrdiff_t>(mark), pending_.end());
        pending_.resize(mark);
    }

    const char* p_;
    const char* end_;
    PageTree& tree_;
    // Links of containers still being read, innermost last.
    std::vector<PageLink> pending_;
};

// Copies a jsoncpp value into the tree.
class PageCopy {
public:
    explicit PageCopy(PageTree& tree) : tree_(tree) {}

    // Returns the index of the new node. The node is added before its children are copied and is
    // reached by index afterwards, since the recursion can reallocate nodes_.
    uint32_t copy(const Json::Value& value) {
        const Json::ValueType type = value.type();
        tree_.nodes_.push_back({type, 0, 0});
        const uint32_t node = static_cast<uint32_t>(tree_.nodes_.size() - 1);
        switch (type) {
        case Json::nullValue: break;
        case Json::booleanValue: tree_.nodes_[node].count = value.asBool() ? 1 : 0; break;
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            tree_.nodes_[node].first = static_cast<uint32_t>(tree_.numbers_.size());
            tree_.numbers_.push_back(value);
            break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            // Taken as begin and end, so the length does not depend on a terminating zero and zero
            // bytes inside the string are kept.
            value.getString(&begin, &end);
            tree_.nodes_[node].first = static_cast<uint32_t>(tree_.text_.size());
            tree_.nodes_[node].count = static_cast<uint32_t>(end - begin);
            tree_.text_.append(begin, static_cast<size_t>(end - begin));
            break;
        }
        case Json::arrayValue:
        case Json::objectValue: {
            // Collected locally because copying a child may append that child's own links to
            // links_; adding them directly would break up this container's run. jsoncpp iterates
            // members in name order, so no sort is needed here.
            std::vector<PageLink> links;
            links.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                PageLink link;
                if (type == Json::objectValue) {
                    const char* end = nullptr;
                    const char* name = it.memberName(&end);
                    link.nameAt = static_cast<uint32_t>(tree_.text_.size());
                    link.nameLength = static_cast<uint32_t>(end - name);
                    tree_.text_.append(name, static_cast<size_t>(end - name));
                }
                link.node = copy(*it);
                links.push_back(link);
            }
            tree_.nodes_[node].first = static_cast<uint32_t>(tree_.links_.size());
            tree_.nodes_[node].count = static_cast<uint32_t>(links.size());
            tree_.links_.insert(tree_.links_.end(), links.begin(), links.end());
            break;
        }
        }
        return node;
    }

private:
    PageTree& tree_;
};

std::shared_ptr<const PageTree> PageTree::parse(std::string_view text) {
    // Offsets into the tree are 32 bits wide.
    if (text.size() >= (size_t{1} << 31)) return nullptr;
    auto tree = std::make_shared<PageTree>();
    // These are just first guesses at capacity to save reallocations; the vectors grow as needed.
    tree->text_.reserve(text.size() / 2);
    tree->nodes_.reserve(text.size() / 8);
    tree->links_.reserve(text.size() / 8);
    tree->numbers_.reserve(text.size() / 32);
    // A false result does not mean the JSON is bad, just that the light reader does not take it.
    // jsoncpp then decides and starts with a fresh tree.
    if (PageReader(text, *tree).read()) {
        tree->light_ = true;
        return tree;
    }
    return parseByJsoncpp(text);
}

std::shared_ptr<const PageTree> PageTree::parseByJsoncpp(std::string_view text) {
    // Repeated here because this function can also be called without going through parse.
    if (text.size() >= (size_t{1} << 31)) return nullptr;
    Json::Value root;
    if (!parseJsonString(text, root)) return nullptr;
    auto tree = std::make_shared<PageTree>();
    PageCopy(*tree).copy(root);
    return tree;
}

// A value without a tree reports null. The accessors below test the type first, so such a value
// can be queried like a JSON null.
Json::ValueType PageValue::type() const { return tree_ ? tree_->nodes_[node_].type : Json::nullValue; }

bool PageValue::asBool() const { return isBool() && tree_->nodes_[node_].count != 0; }

// The view points into the tree's text and is valid just as long as the tree. A value that is no
// string gives an empty view.
std::string_view PageValue::text() const {
    if (!isString()) return {};
    const PageNode& n = tree_->nodes_[node_];
    return std::string_view(tree_->text_).substr(n.first, n.count);
}

const Json::Value& PageValue::number() const {
    const Json::ValueType t = type();
    if (t != Json::intValue && t != Json::uintValue && t != Json::realValue) return nullJson();
    return tree_->numbers_[tree_->nodes_[node_].first];
}

// Only null and containers without children count as empty; an empty string, 0 and false do not.
bool PageValue::empty() const {
    const Json::ValueType t = type();
    return t == Json::nullValue || ((t == Json::arrayValue || t == Json::objectValue) && size() == 0);
}

Json::ArrayIndex PageValue::size() const {
    return isArray() || isObject() ? tree_->nodes_[node_].count : 0;
}

const PageLink* PageValue::member(std::string_view name) const {
    if (!isObject()) return nullptr;
    const PageNode& n = tree_->nodes_[node_];
    const auto first = tree_->links_.begin() + n.first;
    const auto last = first + n.count;
    const std::string_view text(tree_->text_);
    // Must compare the same way as both builders order the members, byte by byte. lower_bound
    // gives the first name not less than the wanted one, so the equality test afterwards is what
    // tells a hit from a near miss.
    const auto at = std::lower_bound(first, last, name, [&](const PageLink& l, std::string_view wanted) {
        return text.substr(l.nameAt, l.nameLength) < wanted;
    });
    if (at == last || text.substr(at->nameAt, at->nameLength) != name) return nullptr;
    return &*at;
}

bool PageValue::isMember(std::string_view name) const { return member(name) != nullptr; }

// A missing name gives a null value, not an error, so lookups can be chained through absent
// members.
PageValue PageValue::operator[](std::string_view name) const {
    const PageLink* link = member(name);
    return link ? PageValue(tree_, link->node) : PageValue();
}

PageValue PageValue::operator[](int index) const {
    // The bound is this array's own count; links_ holds the links of all containers, and a larger
    // index would read a neighbour's child.
    if (!isArray() || index < 0 || static_cast<uint32_t>(index) >= tree_->nodes_[node_].count) return {};
    return PageValue(tree_, tree_->links_[tree_->nodes_[node_].first + static_cast<uint32_t>(index)].node);
}

PageValue::Iterator PageValue::begin() const {
    // Matches what end returns for the same value, so a loop over a scalar or null has nothing to
    // visit.
    if (!isArray() && !isObject()) return Iterator(tree_, 0, false);
    return Iterator(tree_, tree_->nodes_[node_].first, isObject());
}

PageValue::Iterator PageValue::end() const {
    if (!isArray() && !isObject()) return Iterator(tree_, 0, false);
    const PageNode& n = tree_->nodes_[node_];
    return Iterator(tree_, n.first + n.count, isObject());
}

PageValue PageValue::Iterator::operator*() const { return PageValue(tree_, tree_->links_[at_].node); }

// Array elements have no name and give an empty string. Objects are walked in name order, not in
// the order of the text.
std::string PageValue::Iterator::name() const {
    if (!members_) return {};
    const PageLink& l = tree_->links_[at_];
    return tree_->text_.substr(l.nameAt, l.nameLength);
}
